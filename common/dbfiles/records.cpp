// Reading, writing, appending, rewriting and deleting records of the data file, and the
// sequential steps over it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/dbfiles/fileio.h"
#include "common/dbfiles/failure.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

void RequireOpenForRead(const Database& db) {
  if (db.data < 0) Fail("Read called with tarvo database not opened");
}

void RequireOpenForWrite(const Database& db) {
  if (db.data < 0) Fail("Write called with tarvo database not opened");
}

bool EntityIsBlank(const Database& db) { return std::memcmp(db.entity, "    ", 4) == 0; }

// The entity fills bytes 4-7 of the record and the key type bytes 8-9, which together begin its
// key. With a null key type the caller's own bytes 8-9 stay.
void StampKey(const Database& db, uint8_t* record, const char* keyType) {
  std::memcpy(record + 4, db.entity, 4);
  if (keyType != nullptr) std::memcpy(record + 8, keyType, 2);
}

}  // namespace

// Writes the record at the end pointer and advances the pointer, then indexes it: an index
// entry never names a record beyond the end pointer.
uint32_t AppendInChange(Database& db, uint8_t* record, uint32_t length, bool indexed) {
  uint8_t admin[kAdminSize];
  ReadAdminRecord(db, admin);
  const uint32_t address = DBasePointer(admin);
  WriteDataRecord(db, record, length, address);
  // The pointer moves by whole address units. In an .a34 set a record of 101 bytes at address 256
  // takes (101 + 3) / 4 = 26 units, so the next one goes to 282; in an .acc set, 1024 becomes
  // 1125.
  PutU32(admin + 4, address + AddressSpan(db.variant, length));
  WriteAdminRecord(db, admin);
  if (indexed && !IsDeletedRecord(record)) BtreeInsert(db, record + kKeyOffset, address);
  return address;
}

namespace {

// All 56 bytes count here, while CompareKeys stops at a NUL both keys share.
bool SameKey(const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a + kKeyOffset, b + kKeyOffset, kKeySize) == 0;
}

// Every byte after the size field zero: how a deleted record is left in place.
void ZeroInPlace(Database& db, uint32_t address, uint32_t size) {
  // WriteDataRecord seals the zeros with the old size, so the sequential steps can still pass over
  // the place to the record behind it.
  std::vector<uint8_t> zeros(size, 0);
  WriteDataRecord(db, zeros.data(), size, address);
}

uint32_t FileSizeInUnits(Database& db) {
  const uint64_t size = DataFileSize(db);
  return static_cast<uint32_t>(db.variant == Variant::A34 ? size / 4 : size);
}

}  // namespace

// With a message pointer a bad record is described there and the answer is false; with null it
// becomes a failure. The buffer must hold capacity bytes, as that many are read before the
// record's size is known.
bool ReadDataRecord(Database& db, uint8_t* buffer, uint32_t capacity, uint32_t address,
                    std::string* message) {
  RequireOpenForRead(db);
  ReadAt(db, DbFile::Data, buffer, capacity, AddressToOffset(db.variant, address));
  const uint32_t size = GetU16(buffer);
  const std::string key = KeyText(buffer + kKeyOffset);
  char text[512];
  if (size < kMinRecordSize || size > capacity) {
    char detail[160];
    std::snprintf(detail, sizeof detail, "%s, declared size %d, size read %d", key.c_str(),
                  static_cast<int>(capacity), static_cast<int>(size));
    std::snprintf(text, sizeof text,
                  size < kMinRecordSize ? "Read - record too small at %u, record type %s."
                                        : "Read - record too large at %u, record type %s.",
                  address, detail);
  } else {
    // The read usually runs on into the following records; clearing that tail leaves the caller
    // this record followed by zeros.
    std::memset(buffer + size, 0, capacity - size);
    if (RecordChecksum(buffer, size) == GetU16(buffer + 2)) return true;
    std::snprintf(text, sizeof text, "Bad record checksum at %u, record type %s.", address,
                  key.c_str());
  }
  if (message == nullptr) Fail("%s", text);
  *message = text;
  return false;
}

void WriteDataRecord(Database& db, uint8_t* buffer, uint32_t length, uint32_t address) {
  RequireOpenForWrite(db);
  // Below the first record lies the admin record, which only WriteAdminRecord writes.
  if (address < FirstRecordAddress(db.variant)) Fail("Attempt to write to address %u in data.acc", address);
  // Sealing changes bytes 0-3 of the caller's own buffer.
  SealRecord(buffer, length);
  WriteAt(db, DbFile::Data, buffer, length, AddressToOffset(db.variant, address));
}

void ReadAdminRecord(Database& db, uint8_t* admin) {
  ReadDataRecord(db, admin, kAdminSize, 0);
}

void WriteAdminRecord(Database& db, uint8_t* admin) {
  RequireOpenForWrite(db);
  SealRecord(admin, kAdminSize);
  WriteAt(db, DbFile::Data, admin, kAdminSize, 0);
}

uint32_t DBasePointer(const uint8_t* admin) { return GetU32(admin + 4); }

// This is byte 8 of the record, the first of its key type, which zeroing in place clears.
bool IsDeletedRecord(const uint8_t* record) { return record[kKeyOffset + 4] == 0; }

uint32_t AppendRecord(Database& db, uint8_t* record, uint32_t length, const char* keyType,
                      bool indexed) {
  StampKey(db, record, keyType);
  // If anything below fails before Commit, the destructor of the change rolls back the data and
  // index writes together.
  DatabaseChange change(db);
  const uint32_t address = AppendInChange(db, record, length, indexed);
  change.Commit();
  return address;
}

// Runs inside the caller's change. The old bytes must be what now lies at the address, since they
// supply the size of the place and the key to remove from the index. Answers where the record now
// lives, which differs from the given address only when it had to move.
uint32_t ReplaceRecord(Database& db, uint32_t address, const uint8_t* old, uint8_t* record,
                       uint32_t length) {
  const uint32_t oldSize = GetU16(old);
  const bool oldIndexed = !IsDeletedRecord(old);
  const bool newIndexed = !IsDeletedRecord(record);
  const bool keyChanged = !SameKey(old, record);
  // A longer record does not fit its place, so it is appended and the old place zeroed.
  if (length > oldSize) {
    const uint32_t moved = AppendInChange(db, record, length);
    if (oldIndexed) Bdelspecific(db, old + kKeyOffset, address);
    ZeroInPlace(db, address, oldSize);
    return moved;
  }
  // With an unchanged key the index entry already names this address and is left alone.
  if (oldIndexed && (keyChanged || !newIndexed)) Bdelspecific(db, old + kKeyOffset, address);
  // The place keeps its full size so that the next record is still found: 150 bytes written over a
  // record of 200 are stored as 200, the last 50 zero.
  std::vector<uint8_t> padded(oldSize, 0);
  std::memcpy(padded.data(), record, length);
  WriteDataRecord(db, padded.data(), oldSize, address);
  if (newIndexed && (keyChanged || !oldIndexed)) BtreeInsert(db, record + kKeyOffset, address);
  return address;
}

void RewriteRecord(Database& db, uint8_t* record, uint32_t length, const char* keyType,
                   uint32_t address) {
  StampKey(db, record, keyType);
  DatabaseChange change(db);
  std::vector<uint8_t> old(kMaxRecordSize);
  // The old record is read under the lock, so no other writer that takes it can change the record
  // before it is replaced.
  ReadDataRecord(db, old.data(), kMaxRecordSize, address);
  ReplaceRecord(db, address, old.data(), record, length);
  change.Commit();
}

void DeleteAtAddress(Database& db, uint32_t address) {
  DatabaseChange change(db);
  std::vector<uint8_t> old(kMaxRecordSize);
  ReadDataRecord(db, old.data(), kMaxRecordSize, address);
  const uint32_t size = GetU16(old.data());
  // A zero record of the same size counts as deleted and never moves, so ReplaceRecord only
  // removes the index entry, if there was one, and clears the place.
  std::vector<uint8_t> zeros(size, 0);
  ReplaceRecord(db, address, old.data(), zeros.data(), size);
  change.Commit();
}

// Touches the data file alone: unlike DeleteAtAddress it leaves the index as it is and opens no
// change of its own.
void ZeroRecord(Database& db, uint32_t address) {
  std::vector<uint8_t> record(kMaxRecordSize);
  ReadDataRecord(db, record.data(), kMaxRecordSize, address);
  ZeroInPlace(db, address, GetU16(record.data()));
}

void SetDBasePointer(Database& db, uint32_t address) {
  DatabaseChange change(db);
  uint8_t admin[kAdminSize];
  ReadAdminRecord(db, admin);
  // The address is stored as given, in the set's units, and the next append writes there.
  PutU32(admin + 4, address);
  WriteAdminRecord(db, admin);
  change.Commit();
}

void DamageByte(Database& db, uint32_t address) {
  RequireOpenForWrite(db);
  const uint64_t offset = AddressToOffset(db.variant, address);
  uint8_t byte = 0;
  ReadAt(db, DbFile::Data, &byte, 1, offset);
  // One bit is flipped and the record is not sealed again. In a byte from 4 on this moves the sum
  // by 4, so reading the record reports a bad checksum; a second call restores the byte.
  byte ^= 4;
  WriteAt(db, DbFile::Data, &byte, 1, offset);
}

uint64_t DataFileSize(Database& db) {
  RequireOpenForRead(db);
  return FileSize(db, DbFile::Data);
}

uint32_t SuccAddress(Database& db, uint32_t address, const char* keyType) {
  std::vector<uint8_t> record(kMaxRecordSize);
  // The search begins behind the record at this address. An address below the first record, such
  // as 0, stands for the first record, which is then itself passed over.
  uint32_t at = std::max(address, FirstRecordAddress(db.variant));
  ReadDataRecord(db, record.data(), kMaxRecordSize, at);
  at += AddressSpan(db.variant, GetU16(record.data()));
  // The walk is bounded by the file's size, not by the end pointer in the admin record.
  const uint32_t end = FileSizeInUnits(db);
  while (at < end) {
    ReadDataRecord(db, record.data(), kMaxRecordSize, at);
    const bool sameEntity = std::memcmp(record.data() + 4, db.entity, 4) == 0;
    // Without a key type any record of the entity will do, except deleted ones.
    const bool wanted = keyType != nullptr ? std::memcmp(record.data() + 8, keyType, 2) == 0
                                           : record[8] != 0;
    if (sameEntity && wanted) return at;
    at += AddressSpan(db.variant, GetU16(record.data()));
  }
  // Address 0 holds the admin record, so it can mean that nothing was found.
  return 0;
}

// Without advance this only reads the record at the address. With it, the buffer must hold that
// record first, as its size gives the step to the next. The message serves the first read alone; a
// bad record met later is a failure.
uint32_t ReadNextRow(Database& db, uint8_t* buffer, uint32_t address, bool advance,
                     std::string* message) {
  ReadDataRecord(db, buffer, kMaxRecordSize, address, message);
  if (!advance) return address;
  const uint32_t end = FileSizeInUnits(db);
  uint32_t at = address;
  for (;;) {
    at += AddressSpan(db.variant, GetU16(buffer));
    if (at >= end) return 0;
    ReadDataRecord(db, buffer, kMaxRecordSize, at);
    // A blank entity takes every record in file order, deleted ones included; any other sees only
    // its own records of key type 04.
    if (EntityIsBlank(db)) return at;
    if (std::memcmp(buffer + 4, db.entity, 4) == 0 && std::memcmp(buffer + 8, "04", 2) == 0) {
      return at;
    }
  }
}

// The key buffer needs 57 bytes: 56 of key and a closing NUL. Text is cut at 50 bytes or filled up
// with spaces, so "ABC" takes bytes 6-8 and spaces run from 9 to 55.
void MakeKey(const Database& db, uint8_t* key, const char* keyType, const char* text) {
  std::memcpy(key, db.entity, 4);
  std::memcpy(key + 4, keyType, 2);
  uint32_t n = 0;
  while (n < kKeyTextSize && text[n] != 0) {
    key[6 + n] = static_cast<uint8_t>(text[n]);
    ++n;
  }
  std::memset(key + 6 + n, ' ', kKeyTextSize - n);
  key[kKeySize] = 0;
}
