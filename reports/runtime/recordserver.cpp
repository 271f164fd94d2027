// The report's record requests over the one request area.
#include "reports/runtime/recordserver.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/nrvrequest.h"
#include "common/tdp.h"
#include "platform/base/bytes.h"
#include "reports/runtime/texts.h"

using namespace platform::bytes;

namespace {

constexpr int32_t kCodeOffset = 11;
constexpr int32_t kAddressOffset = 18;  // the reply's result: an address or a count
constexpr int32_t kReplyMaxOffset = 22;
constexpr int32_t kDataLengthOffset = 26;
constexpr int32_t kDataOffset = 30;
constexpr int32_t kScanEntrySize = 64;
constexpr int32_t kScanBatch = 512;
constexpr int32_t kScanEntryArea = kScanBatch * kScanEntrySize;

// The request area; a reply may fill all of it.
constexpr int32_t kRequestAreaSize = kNrvReplyBuffer;
uint8_t area[kRequestAreaSize];
// Bytes of the last reply in the area.
int32_t received = 0;

// Sends the request whose data (`count` bytes after the data length word) the caller has
// placed at offset 30, and reads the reply into the area.
void Transact(uint8_t code, uint32_t address, uint32_t replyMax, int32_t count) {
  const int32_t total = kDataOffset + count;
  std::memset(area + total, ' ', static_cast<size_t>(kRequestAreaSize - total));
  PutU32(area, static_cast<uint32_t>(total));
  std::memcpy(area + 4, "02WXX00", 7);
  std::memset(area + kCodeOffset, ' ', 3);
  area[kCodeOffset] = code;
  PutU32(area + 14, 0);
  PutU32(area + kAddressOffset, address);
  PutU32(area + kReplyMaxOffset, replyMax);
  PutU32(area + kDataLengthOffset, static_cast<uint32_t>(4 + count));
  received = 0;
  TdpTransact(TdpClientSocket(), area, total, area, kRequestAreaSize, &received);
}

// The bytes of the reply from the offset on, none past what it holds.
int32_t ReplyBytesFrom(int32_t offset) { return std::max(received - offset, 0); }

void KeyRequest(uint8_t code, const char* key, uint32_t address, uint32_t replyMax) {
  TextToField(area + kDataOffset, key, kRecordKeySize);
  Transact(code, address, replyMax, kRecordKeySize);
}

// NEW and WRITE: the record after its first four bytes, which go as its u32 size (the data
// length word).
void RecordRequest(uint8_t code, const uint8_t* buffer, uint32_t address, int32_t size) {
  std::memcpy(area + kDataOffset, buffer + 4, static_cast<size_t>(size - 4));
  Transact(code, address, 4, size - 4);
}

}  // namespace

uint32_t FindRecordKey(const char* key) {
  KeyRequest(NRV_FIND, key, 0, 0);
  return ReplyBytesFrom(kAddressOffset) >= 4 ? GetU32(area + kAddressOffset) : 0;
}

void ServerReadRecord(uint8_t* buffer, uint32_t address, int32_t size) {
  Transact(NRV_READ, address, static_cast<uint32_t>(size), 0);
  const int32_t held = std::min(size, ReplyBytesFrom(kDataLengthOffset));
  std::memcpy(buffer, area + kDataLengthOffset, static_cast<size_t>(held));
  std::memset(buffer + held, 0, static_cast<size_t>(size - held));
}

void ServerWriteRecord(const uint8_t* buffer, uint32_t address, int32_t size) {
  RecordRequest(NRV_WRITE, buffer, address, size);
}

void ServerNewRecord(const uint8_t* buffer, int32_t size) { RecordRequest(NRV_NEW, buffer, 0, size); }

void ServerDeleteKey(const char* key, uint32_t address) { KeyRequest(NRV_DEL, key, address, 4); }

void ServerScan(const char* from, const char* to, ScanRoutine routine) {
  // The routine may send requests of its own: each batch is copied out of the area first,
  // and the next request is built from the copy and the caller's to-key.
  std::vector<uint8_t> entries(kScanEntryArea);
  uint8_t high[kRecordKeySize];
  TextToField(high, to, kRecordKeySize);
  TextToField(area + kDataOffset, from, kRecordKeySize);
  uint32_t resume = 0;
  for (;;) {
    std::memcpy(area + kDataOffset + kRecordKeySize, high, kRecordKeySize);
    Transact(NRV_BSCAN, resume, 0, 2 * kRecordKeySize);
    const uint32_t claimed = ReplyBytesFrom(kAddressOffset) >= 4 ? GetU32(area + kAddressOffset) : 0;
    const uint32_t dataLength = ReplyBytesFrom(kDataLengthOffset) >= 4 ? GetU32(area + kDataLengthOffset) : 0;
    const int32_t bytes = static_cast<int32_t>(std::min<uint32_t>(
        {dataLength > 4 ? dataLength - 4 : 0, static_cast<uint32_t>(ReplyBytesFrom(kDataOffset)), kScanEntryArea}));
    const int32_t n = static_cast<int32_t>(std::min<uint32_t>(claimed, static_cast<uint32_t>(bytes / kScanEntrySize)));
    if (n == 0) return;
    std::memcpy(entries.data(), area + kDataOffset, static_cast<size_t>(n) * kScanEntrySize);
    const int32_t delivered = n == kScanBatch ? n - 1 : n;
    for (int32_t i = 0; i < delivered; ++i) {
      uint8_t* entry = entries.data() + i * kScanEntrySize;
      uint8_t key[kRecordKeySize + 1] = {};
      TextToField(key, reinterpret_cast<const char*>(entry), kRecordKeySize);
      routine(key, GetU32(entry + kRecordKeySize), 0, 0);
    }
    if (n < kScanBatch) return;
    const uint8_t* held = entries.data() + (kScanBatch - 1) * kScanEntrySize;
    TextToField(area + kDataOffset, reinterpret_cast<const char*>(held), kRecordKeySize);
    resume = GetU32(held + kRecordKeySize);
  }
}
