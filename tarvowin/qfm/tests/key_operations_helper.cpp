// Runs key and record operations of the client against an action server and prints what
// they give. Arguments: port, then commands, each a word and its operands, run in order
// after signing on as MANAGER:
//   make TYPE N      N records of key type TYPE, key fields K00001 on
//   same TYPE N      N records of key type TYPE that share the key fields K00001
//   scan TYPE        scans the type's keys: "calls N ordered 0|1 last KEY ADDRESS count N"
//   reject TYPE      scans the type's keys, answering 0 for each: "rejected N"
//   addresses TYPE   every address filed under K00001: "addresses A ... 0"
//   find TYPE        FindKey of K00001 twice, of K09999 twice, of blank key fields, of
//                    K00001 after deleting K00002, then of K00001 again: "found A ..."
//   resize TYPE      saves a node of K00001 grown from 64 to 80 bytes: "moved OLD NEW", the
//                    old space's bytes after its size word and the raw FIND of 56 zeros
//   company TYPE     saves the company record node at authority 7: "changed N"
//   write1023        writes a record at address 1023
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/memory.h"
#include "common/tdp.h"
#include "platform/base/bytes.h"
#include "tarvowin/qfm/keyoperations.h"
#include "tarvowin/qfm/recordnode.h"
#include "tarvowin/qfm/recordrequests.h"

namespace {

std::vector<uint8_t> Key(const std::string& type, const std::string& fields) {
  std::vector<uint8_t> key(kRecordKeySize, ' ');
  std::memcpy(key.data(), "HJ01", 4);
  std::memcpy(key.data() + 4, type.data(), 2);
  std::memcpy(key.data() + 6, fields.data(), fields.size());
  return key;
}

std::string Fields(int32_t n) {
  char text[8];
  std::snprintf(text, sizeof text, "K%05d", n);
  return text;
}

std::vector<uint8_t> Record(const std::vector<uint8_t>& key, int32_t size) {
  std::vector<uint8_t> record(static_cast<size_t>(size), 0);
  std::memcpy(record.data() + 4, key.data(), key.size());
  std::memcpy(record.data() + 60, "BODY", 4);
  return record;
}

uint32_t Make(const std::vector<uint8_t>& key) {
  std::vector<uint8_t> record = Record(key, 64);
  return RequestNewRecord(record.data(), 64);
}

void SignOn() {
  const std::string text = "01WS1SO0000000000MANAGER manager";
  std::vector<uint8_t> request(4 + text.size());
  platform::bytes::PutU32(request.data(), static_cast<uint32_t>(request.size()));
  std::memcpy(request.data() + 4, text.data(), text.size());
  std::vector<uint8_t> reply(8192);
  int32_t received = 0;
  TdpTransact(TdpClientSocket(), request.data(), static_cast<int32_t>(request.size()), reply.data(),
              static_cast<int32_t>(reply.size()), &received);
  if (received < 8 || std::memcmp(reply.data() + 4, "ACK ", 4) != 0) std::exit(3);
  signedOnAuthority = 9;
}

int32_t calls = 0;
bool ordered = true;
std::vector<uint8_t> lastKey;
uint32_t lastAddress = 0;

uint32_t Count(const uint8_t* key, uint32_t address) {
  std::vector<uint8_t> here(key, key + kRecordKeySize);
  if (!lastKey.empty() && !(lastKey < here)) ordered = false;
  lastKey = here;
  lastAddress = address;
  calls++;
  return address;
}

uint32_t Reject(const uint8_t*, uint32_t) {
  calls++;
  return 0;
}

void Scan(const std::string& type, ScanCallback callback) {
  calls = 0;
  ordered = true;
  lastKey.clear();
  std::vector<uint8_t> high = Key(type, std::string(50, '~'));
  ScanKeys(Key(type, "").data(), high.data(), callback);
}

}  // namespace

int main(int argc, char** argv) {
  TdpStartup();
  TdpConnect(0, "127.0.0.1", std::atoi(argv[1]), 0, 1);
  SignOn();
  for (int i = 2; i < argc; i++) {
    const std::string command = argv[i];
    const std::string type = command == "write1023" ? "" : argv[++i];
    if (command == "make" || command == "same") {
      const int32_t count = std::atoi(argv[++i]);
      std::printf("made");
      for (int32_t n = 1; n <= count; n++) std::printf(" %u", Make(Key(type, Fields(command == "make" ? n : 1))));
      std::printf("\n");
    } else if (command == "scan") {
      Scan(type, Count);
      const std::string last = lastKey.empty() ? "-" : std::string(lastKey.begin() + 6, lastKey.begin() + 12);
      std::printf("calls %d ordered %d last %s %u count %d\n", calls, ordered ? 1 : 0, last.c_str(), lastAddress,
                  ScanCount());
    } else if (command == "reject") {
      Scan(type, Reject);
      std::printf("rejected %d\n", calls);
    } else if (command == "addresses") {
      std::printf("addresses");
      uint32_t address = 0;
      do {
        address = NextAddress(Key(type, Fields(1)).data(), address);
        std::printf(" %u", address);
      } while (address != 0);
      std::printf("\n");
    } else if (command == "find") {
      const uint32_t second = FindKey(Key(type, Fields(2)).data());
      std::printf("found");
      for (const std::string& fields : {Fields(1), Fields(1), Fields(9999), Fields(9999), std::string()})
        std::printf(" %u", FindKey(Key(type, fields).data()));
      DeleteKey(Key(type, Fields(2)).data(), second);
      for (int twice = 0; twice < 2; twice++) std::printf(" %u", FindKey(Key(type, Fields(1)).data()));
      std::printf("\n");
    } else if (command == "resize") {
      const std::vector<uint8_t> key = Key(type, Fields(1));
      const uint32_t old = Make(key);
      std::vector<uint8_t> grown = Record(key, 80);
      platform::bytes::PutU16(grown.data(), 64);
      RecordNode node{};
      node.record = grown.data();
      node.size = 80;
      node.address = old;
      node.changed = 1;
      SaveRecord(&node, 80, old);
      uint8_t* space = ReadRecord(old);
      const size_t size = platform::bytes::GetU16(space);
      const bool zeros = size == 64 && std::all_of(space + 2, space + size, [](uint8_t b) { return b == 0; });
      Deallocate(space);
      const uint8_t noKey[kRecordKeySize] = {};
      std::printf("moved %u %u changed %d zeros %d find %u\n", old, node.address, node.changed, zeros ? 1 : 0,
                  NRV_Request(NRV_FIND, noKey, nullptr, kRecordKeySize, 0, 4, 0));
    } else if (command == "company") {
      const std::vector<uint8_t> key = Key(type, Fields(1));
      std::vector<uint8_t> record = Record(key, 64);
      RecordNode node{};
      node.record = record.data();
      node.size = 64;
      node.changed = 1;
      companyRecordNode = &node;
      signedOnAuthority = 7;
      SaveRecord(&node, 64, Make(key));
      std::printf("changed %d\n", node.changed);
      signedOnAuthority = 9;
      companyRecordNode = nullptr;
    } else if (command == "write1023") {
      std::vector<uint8_t> record = Record(Key("Z0", Fields(1)), 64);
      WriteRecordAt(record.data(), 64, 1023);
    } else {
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
