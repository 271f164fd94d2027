// The record request and its reply checks. The reply is read whole by TdpTransact; its data
// length word is believed only as far as the bytes that arrived.
#include "common/nrvrequest.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/tdp.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

namespace {

// Builds one request in a zero-filled vector, exchanges it through TdpTransact and copies the
// checked reply into the caller's buffer. A non-null key selects the key form; otherwise bytes
// from buffer are sent as they stand. The checks run from the outside in: first the size of the
// whole message, then its data length, then the limits of the particular request. No state is kept
// between calls.
const char* const kRequestNames[] = {"NRV_NEW  ", "NRV_WRITE", "NRV_READ ", "NRV_BADD ", "NRV_NEXT ",
                                     "NRV_PREV ", "NRV_NEXTS", "NRV_FIND ", "NRV_DEL  ", "NRV_ACK  ",
                                     "NRV_BSCAN", "NRV_NEXTL", "NRV_PREVL", "NRV_BCLEAR", "NRV_ZOVUPDATE",
                                     "NRV_PREFIX"};

// NRV_NEXTS is not in this group, so its reply takes the path limited by accepted.
bool ReturnsKey(uint8_t code) {
  return code == NRV_NEXT || code == NRV_PREV || code == NRV_NEXTL || code == NRV_PREVL || code == NRV_PREFIX;
}

[[noreturn]] void BadDataLength(const NrvSender& sender, int32_t dataLength, const uint8_t* key, int32_t length) {
  if (!sender.keyInFailures) FatalError("NRV_Request, data size from action = %d", dataLength);
  // The key need not be zero-terminated, so strnlen stops at the first zero or at length.
  const std::string keyText =
      key == nullptr ? "" : std::string(reinterpret_cast<const char*>(key), strnlen(reinterpret_cast<const char*>(key), static_cast<size_t>(length)));
  FatalError("NRV_Request, data size from action = %d, Key = %s", dataLength, keyText.c_str());
}

}  // namespace

const char* NrvRequestName(uint8_t code) { return code >= 1 && code <= 16 ? kRequestNames[code - 1] : "?????????"; }

uint32_t SendRecordRequest(int32_t socket, const NrvSender& sender, uint8_t code, const uint8_t* key,
                           uint8_t* buffer, int32_t length, uint32_t address, uint32_t accepted, uint8_t match) {
  // Sized for the key form; in record form the last 4 bytes stay unsent. The zero fill also
  // supplies byte 12, which is not set below.
  std::vector<uint8_t> request(static_cast<size_t>(kNrvHeaderSize + 4 + length), 0);
  std::memcpy(request.data() + 4, "02", 2);
  std::memcpy(request.data() + 6, sender.workstation, 3);
  std::memcpy(request.data() + 9, sender.instance, 2);
  request[11] = code;
  request[13] = match;
  PutU32(request.data() + 14, sender.word14);
  PutU32(request.data() + 18, address);
  PutU32(request.data() + 22, accepted);
  int32_t total;
  if (key != nullptr) {
    // The length word counts itself: a 56-byte key gives 60, and a total of 26 + 60 = 86.
    PutU32(request.data() + kNrvHeaderSize, static_cast<uint32_t>(length + 4));
    std::memcpy(request.data() + kNrvHeaderSize + 4, key, static_cast<size_t>(length));
    total = kNrvHeaderSize + 4 + length;
  } else {
    // buffer is read here before the reply overwrites it, so the same memory can serve both
    // directions.
    std::memcpy(request.data() + kNrvHeaderSize, buffer, static_cast<size_t>(length));
    total = kNrvHeaderSize + length;
  }
  PutU32(request.data(), static_cast<uint32_t>(total));

  std::vector<uint8_t> reply(kNrvReplyBuffer, 0);
  int32_t received = 0;
  TdpTransact(socket, request.data(), total, reply.data(), kNrvReplyBuffer, &received);
  const int32_t stated = static_cast<int32_t>(GetU32(reply.data()));
  if (received != stated) FatalError("TdpTransact read %d bytes of %d byte message", received, stated);
  const uint32_t result = GetU32(reply.data() + 18);
  // Without a buffer the data part is not examined at all.
  if (buffer == nullptr) return result;

  const int32_t dataLength = static_cast<int32_t>(GetU32(reply.data() + kNrvHeaderSize));
  // The length includes its own 4 bytes and must end within what arrived: with 86 bytes received,
  // 4 to 60 are valid. The copies by dataLength below depend on this.
  if (dataLength < 4 || dataLength > received - kNrvHeaderSize) BadDataLength(sender, dataLength, key, length);
  if (code == NRV_READ && dataLength == 4) FatalError("NRV_READ received 0 bytes");
  if (ReturnsKey(code)) {
    // Skips the length word and copies a fixed 56 bytes, so buffer must hold that many whatever
    // accepted is.
    std::memcpy(buffer, reply.data() + kNrvHeaderSize + 4, kRecordKeySize);
  } else {
    if (static_cast<uint32_t>(dataLength) > accepted) {
      if (code == NRV_READ) FatalError("NRV_READ address %u, record too large (%d bytes)", address, dataLength);
      FatalError("NRV_Request, data size in action reponse %d, larger than %d", dataLength, accepted);
    }
    // With accepted at 4, a reply that got this far is the bare length word, and buffer is left
    // untouched.
    if (accepted > 4) std::memcpy(buffer, reply.data() + kNrvHeaderSize, static_cast<size_t>(dataLength));
  }
  // Clears old content after a short reply: with accepted 100 and dataLength 60, bytes 60 to 99
  // become zero.
  if (static_cast<uint32_t>(dataLength) < accepted)
    std::memset(buffer + dataLength, 0, accepted - static_cast<uint32_t>(dataLength));
  return result;
}
