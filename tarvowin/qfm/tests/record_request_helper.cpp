// Sends one record request as the client does to a server on loopback and prints what came
// back: "result N", then "data HEX" of the destination. Arguments: port, request code,
// address, reply maximum, match length, and the data sent: "key" (one key, sent alone),
// "keyinto" (one key that the reply may replace), "pair" (a key pair), "record" (a 64-byte
// record) or "read" (four zero bytes into a buffer of the reply maximum). Environment:
// AUTHORITY and INSTANCE set the header words, TRACE=1 prints each trace line first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/tdp.h"
#include "platform/base/bytes.h"
#include "tarvowin/qfm/recordrequests.h"

namespace {

void PrintTrace(const char* line) { std::printf("trace: %s\n", line); }

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < count; i++) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  const int32_t port = std::atoi(argv[1]);
  const auto code = static_cast<uint8_t>(std::atoi(argv[2]));
  const auto address = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const auto replyMax = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
  const auto match = static_cast<uint8_t>(std::atoi(argv[5]));
  const std::string form = argv[6];
  if (const char* authority = std::getenv("AUTHORITY")) signedOnAuthority = std::atoi(authority);
  if (const char* instance = std::getenv("INSTANCE")) clientInstance = std::atoi(instance);
  if (std::getenv("TRACE") != nullptr) recordRequestTrace = PrintTrace;

  TdpStartup();
  TdpConnect(0, "127.0.0.1", port, 0, 1);
  std::vector<uint8_t> key(112, ' ');
  std::memcpy(key.data(), "010109KEY", 9);
  std::memcpy(key.data() + 56, "010109ZZZ", 9);
  std::vector<uint8_t> buffer(std::max<uint32_t>(replyMax, 64), 0);
  uint32_t result = 0;
  size_t shown = buffer.size();
  if (form == "key") {
    result = NRV_Request(code, key.data(), nullptr, kRecordKeySize, address, replyMax, match);
    shown = 0;
  } else if (form == "keyinto") {
    result = NRV_Request(code, key.data(), key.data(), kRecordKeySize, address, replyMax, match);
    buffer.assign(key.begin(), key.begin() + kRecordKeySize);
    shown = kRecordKeySize;
  } else if (form == "pair") {
    result = NRV_Request(code, key.data(), nullptr, 2 * kRecordKeySize, address, replyMax, match);
    shown = 0;
  } else if (form == "record") {
    platform::bytes::PutU16(buffer.data(), 64);
    std::memcpy(buffer.data() + 4, key.data(), kRecordKeySize);
    std::memcpy(buffer.data() + 60, "BODY", 4);
    result = NRV_Request(code, nullptr, buffer.data(), 64, address, replyMax, match);
    shown = 64;
  } else if (form == "read") {
    result = NRV_Request(code, nullptr, buffer.data(), 4, address, replyMax, match);
    shown = replyMax;
  } else {
    return 2;
  }
  std::printf("result %u\ndata %s\n", result, Hex(buffer.data(), shown).c_str());
  return 0;
}
