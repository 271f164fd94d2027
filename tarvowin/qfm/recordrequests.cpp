// NRV_Request of the client: the trace line, the refusal of a read at address 0, and the
// client's header words around the record request that every program shares.
#include "tarvowin/qfm/recordrequests.h"

#include <cstdio>
#include <cstring>

#include "common/failure.h"
#include "common/tdp.h"

char workstationCode[4] = "W00";
int32_t clientInstance = 0;
int32_t signedOnAuthority = 0;
void (*recordRequestTrace)(const char* line) = nullptr;

namespace {

constexpr int32_t kTraceLine = 1024;
// A write's trace shows the record's key and its first body bytes.
constexpr int32_t kTracedRecordBytes = 64;

void Trace(uint8_t code, const uint8_t* key, const uint8_t* destination, int32_t size, uint32_t address) {
  char line[kTraceLine];
  const char* keyText = key == nullptr ? "" : reinterpret_cast<const char*>(key);
  const char* data = code == NRV_WRITE ? reinterpret_cast<const char*>(destination + 4) : "";
  std::snprintf(line, sizeof line, "NRV_Request: %s, Key = %.*s, Size %d, Address %d, Data = %.*s", NrvRequestName(code),
                key == nullptr ? 0 : kRecordKeySize, keyText, size, static_cast<int32_t>(address),
                code == NRV_WRITE ? kTracedRecordBytes : 0, data);
  recordRequestTrace(line);
}

}  // namespace

uint32_t NRV_Request(uint8_t code, const uint8_t* key, uint8_t* destination, int32_t size, uint32_t address,
                     uint32_t replyMax, uint8_t match) {
  if (recordRequestTrace != nullptr) Trace(code, key, destination, size, address);
  if (code == NRV_READ && address == 0) FatalError("NRV_READ at DiskAddress = 0");
  NrvSender sender{};
  std::memcpy(sender.workstation, workstationCode, 3);
  const int32_t instance = clientInstance % 100;
  sender.instance[0] = static_cast<char>('0' + instance / 10);
  sender.instance[1] = static_cast<char>('0' + instance % 10);
  sender.word14 = static_cast<uint32_t>(signedOnAuthority);
  sender.keyInFailures = true;
  return SendRecordRequest(TdpClientSocket(), sender, code, key, destination, size, address, replyMax, match);
}
