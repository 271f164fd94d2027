// A report program for tests of the record routines on the road through the action server,
// whose body the test picks with RECORD_BODY. It connects to the server at
// ServerHost:TCPPort and signs on as the user of UserKey; the group and company are the
// first four characters of UserKey, and the company record is read at start. Each body
// prints lines of its findings into the report's window, then "*end*":
//   scan     every key from $RECORD_FROM to $RECORD_TO and its address, "key|address"
//   readers  what the readers find of the sample company: an absent product, names
//   add      adds the name-and-address record PROBE and prints the name read back under it
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "platform/processes/environment.h"
#include "reports/runtime/channels.h"
#include "reports/runtime/recordaccess.h"
#include "reports/runtime/recordreaders.h"
#include "reports/runtime/serversignon.h"
#include "reports/runtime/system.h"

namespace {

std::string Setting(const char* name) { return platform::GetEnvironmentVariable(name).value_or(""); }

void PrintLine(const std::string& line) {
  RtPrintN(line);
  RtPrint4(kLineEnd);
}

std::string Field(Reader reader, int32_t offset, int32_t width) {
  return RtTrimBlanks(std::string_view(reinterpret_cast<const char*>(ReaderBuffer(reader)) + offset, static_cast<size_t>(width)));
}

int32_t PrintEntry(uint8_t* key, uint32_t address, int32_t, uint32_t) {
  PrintLine(RtTrimBlanks(std::string_view(reinterpret_cast<const char*>(key), 56)) + "|" + std::to_string(address));
  return 0;
}

void Scan() { ScanKeyRange(Setting("RECORD_FROM").c_str(), Setting("RECORD_TO").c_str(), PrintEntry); }

void Readers() {
  ReadProduct("NOSUCH");
  PrintLine("product|" + Field(Reader::Product, 4, 56) + "|" + Field(Reader::Product, 60, 40) + "|" +
            std::to_string(LastAddresses().product));
  for (const char* key : {"HARBOUR", "NOBODY", ""}) {
    ReadNameAddress(key);
    PrintLine("name|" + Field(Reader::NameAddress, 4, 56) + "|" + Field(Reader::NameAddress, 60, 30));
  }
}

void Add() {
  std::vector<uint8_t> record(482, ' ');
  std::string key = std::string(ReaderState().group, 2) + std::string(ReaderState().company, 2) + "02PROBE";
  key.resize(56, ' ');
  std::memcpy(record.data() + 4, key.data(), 56);
  std::memcpy(record.data() + 60, "Probe Added", 11);
  AddRecord(record.data(), 482);
  ReadNameAddress("PROBE");
  PrintLine("added|" + Field(Reader::NameAddress, 60, 30));
}

void RunBody() {
  const std::string body = Setting("RECORD_BODY");
  if (body == "scan") return Scan();
  if (body == "readers") return Readers();
  if (body == "add") return Add();
}

// The group, company and company record the authority check would load.
void LoadContext() {
  const std::string userKey = Setting("UserKey") + "    ";
  ReaderContext& context = ReaderState();
  std::memcpy(context.group, userKey.data(), 2);
  std::memcpy(context.company, userKey.data() + 2, 2);
  std::string companyKey = "    01" + userKey.substr(0, 4);
  std::memcpy(context.companyData + 4, companyKey.c_str(), companyKey.size() + 1);
  ReadByKey(context.companyData, kCompanyDataSize);
}

}  // namespace

void ReportMain() {
  int32_t port = 0;
  const std::string portText = Setting("TCPPort");
  std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (ConnectRecordServer(Setting("ServerHost").c_str(), port) == 0) return;
  LoadContext();
  RunBody();
  PrintLine("*end*");
}
