// The record routines, each choosing its road by the server-records flag.
#include "reports/runtime/recordaccess.h"

#include <cstring>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/failure.h"
#include "platform/base/bytes.h"
#include "reports/runtime/dbaccess.h"
#include "reports/runtime/globalframe.h"
#include "reports/runtime/recordserver.h"
#include "reports/runtime/texts.h"

using namespace platform::bytes;

namespace {

constexpr int32_t kKeyOffset = 4;

void CheckSize(const char* what, int32_t size) {
  if (size < kSmallestRecordBuffer || size > kLargestRecordBuffer) FatalError("%s - invalid record size %d", what, size);
}

// The record's key as a NUL-ended text.
struct RecordKey {
  explicit RecordKey(const uint8_t* buffer) { TextToField(bytes, reinterpret_cast<const char*>(buffer + kKeyOffset), dbfiles::kKeySize); }
  const char* text() const { return reinterpret_cast<const char*>(bytes); }
  uint8_t bytes[dbfiles::kKeySize + 1] = {};
};

}  // namespace

bool ServerRecords() { return Globals().serverRecords == 'Y'; }

uint32_t LookupKey(const char* key) { return ServerRecords() ? FindRecordKey(key) : BtreeFind(key); }

void GetRecord(uint8_t* buffer, uint32_t address, int32_t size) {
  CheckSize("Read", size);
  if (ServerRecords()) {
    ServerReadRecord(buffer, address, size);
  } else {
    RtReadRecord(address, buffer, size);
  }
}

void PutRecord(uint8_t* buffer, uint32_t address, int32_t size) {
  CheckSize("Write", size);
  if (ServerRecords()) {
    ServerWriteRecord(buffer, address, size);
  } else {
    RtWriteRecord(address, buffer, size);
  }
}

void AddRecord(uint8_t* buffer, int32_t size) {
  if (ServerRecords()) return ServerNewRecord(buffer, size);
  // The record goes at the end of the data and the end pointer moves past it (in 4-byte
  // units in the .a34 set); the index entry follows, all in one change under the lock.
  RtLockDb();
  const uint32_t address = RtDatabaseCall([&] {
    return AppendInChange(ReportDatabase(), buffer, static_cast<uint32_t>(size), false);
  });
  PutU16(buffer + 2, 0);
  BtreeInsert(RecordKey(buffer).text(), address);
  RtUnlockDb();
}

void RemoveKey(uint8_t* buffer, uint32_t address) {
  const RecordKey key(buffer);
  if (ServerRecords()) {
    ServerDeleteKey(key.text(), address);
    // The size word is checked before the contents are zeroed over it.
    const int32_t size = static_cast<int32_t>(GetU32(buffer));
    CheckSize("Write", size);
    ZeroFill(buffer + kKeyOffset, size - kKeyOffset);
    PutRecord(buffer, address, size);
  } else {
    BtreeDelete(key.text(), address);
    RtWriteRecordClear(address, buffer);
  }
}

void ScanKeyRange(const char* from, const char* to, ScanRoutine routine) {
  if (ServerRecords()) {
    ServerScan(from, to, routine);
  } else {
    BtreeScan(from, to, routine);
  }
}

void WriteRecordByKey(uint8_t* buffer, int32_t size) {
  const uint32_t address = LookupKey(RecordKey(buffer).text());
  if (address == 0) return AddRecord(buffer, size);
  std::vector<uint8_t> stored(kLargestRecordBuffer);
  GetRecord(stored.data(), address, kLargestRecordBuffer);
  if (GetU32(stored.data()) == static_cast<uint32_t>(size)) return PutRecord(buffer, address, size);
  RemoveKey(stored.data(), address);
  AddRecord(buffer, size);
}

void ZeroFill(uint8_t* address, int32_t n) {
  if (n > 0) std::memset(address, 0, static_cast<size_t>(n));
}
