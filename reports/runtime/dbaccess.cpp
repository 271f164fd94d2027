// The report's database files: open and close, record reads and writes with the report's
// own rules, raw index reads and writes, truncation, flushing and the whole-database lock,
// all over the shared file layer.
#include "reports/runtime/dbaccess.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/dbfiles/failure.h"
#include "common/dbfiles/fileio.h"
#include "common/failure.h"
#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"
#include "platform/processes/environment.h"
#include "reports/runtime/channels.h"
#include "reports/runtime/system.h"

using namespace dbfiles;
using namespace platform::bytes;

namespace {

constexpr int32_t kErrorFileNotFound = 2;
constexpr int32_t kHeaderSize = 4;  // length and checksum

struct ReportFiles {
  Database db;
  // Why the lock file did not open, told by the first RtLockDb.
  int32_t lockOpenError = kErrorFileNotFound;
  // The writes under the database lock, whole or none should the report be killed.
  std::optional<DatabaseChange> change;
};

ReportFiles& Files() {
  static ReportFiles files;
  return files;
}

// Reads count bytes at the byte offset; past the end of the file, and after a failed read,
// the buffer holds zeros. A failed read is told on standard error and the report goes on.
void ReadOrZeros(DbFile file, uint8_t* buffer, uint32_t count, uint64_t offset, const char* message) {
  try {
    ReadAt(ReportDatabase(), file, buffer, count, offset);
  } catch (const Failure& failure) {
    const bool named = failure.systemError() != Failure::kNoSystemError;
    std::fprintf(stderr, "%s%s%s\n", message, named ? " " : "", named ? ErrorName(failure.systemError()) : "");
    std::memset(buffer, 0, count);
  }
}

void ReadRecordBytes(uint32_t address, uint8_t* buffer, uint32_t count) {
  ReadOrZeros(DbFile::Data, buffer, count, AddressToOffset(ReportDatabase().variant, address), "\r?data.acc read error");
}

}  // namespace

void RtDatabaseFailure(const Failure& failure) { FatalError("%s", failure.Message(ErrorName).c_str()); }

Database& ReportDatabase() { return Files().db; }

void RtOpenDb() {
  ReportFiles& files = Files();
  files.change.reset();
  const std::optional<std::string> named = platform::GetEnvironmentVariable("btree");
  std::string index;
  if (named && !named->empty()) {
    // A name the mapper refuses opens nothing.
    index = platform::MapPath(*named).value_or("/");
  }
  OpenDatabase(files.db, ".", index);
  if (files.db.data < 0) FatalError("\r?can't find data.acc");
  if (files.db.btree < 0) FatalError("\r?can't find btree.acc");
  if (files.db.lock < 0) files.lockOpenError = static_cast<int32_t>(platform::GetLastError());
}

void RtCloseDb() {
  ReportFiles& files = Files();
  files.change.reset();  // writes under a lock never let go are given up
  CloseDatabase(files.db);
}

int32_t DbFourByteUnits() { return ReportDatabase().variant == Variant::A34 ? 1 : 0; }

uint16_t RtChecksum(const uint8_t* buffer, int32_t n) {
  return n < 6 ? 0 : RecordChecksum(buffer, static_cast<uint32_t>(n));
}

void RtReadRecord(uint32_t address, uint8_t* buffer, int32_t size) {
  if (size <= 0) return;
  ReadRecordBytes(address, buffer, static_cast<uint32_t>(size));
  if (size < kHeaderSize) return;
  const int32_t stored = static_cast<int16_t>(GetU16(buffer));
  // A record longer than the buffer is checked whole in a scratch copy.
  std::vector<uint8_t> whole;
  const uint8_t* checked = buffer;
  int32_t n = stored < 0 ? size : stored;
  if (stored > size) {
    whole.resize(static_cast<size_t>(stored));
    ReadRecordBytes(address, whole.data(), static_cast<uint32_t>(stored));
    checked = whole.data();
  }
  const bool checksOff = RtFlags().checksumChecksOff;
  const bool good = RtChecksum(checked, n) == GetU16(checked + 2);
  if (!good && !checksOff) FatalError("\r?data.acc read checksum fail, disk address is: %u", address);
  if (checked != buffer) std::memcpy(buffer, checked, static_cast<size_t>(size));
  if (!good) return;
  PutU16(buffer + 2, 0);
  if (!checksOff && n < size) std::memset(buffer + n, 0, static_cast<size_t>(size - n));
}

void RtWriteRecord(uint32_t address, uint8_t* buffer, int32_t size) {
  // A record holds at least its length and checksum, and its length fits in 16 bits.
  if (size < kHeaderSize || size > 0xFFFF) {
    FatalError("\r?data.acc record of %d bytes cannot be written, disk address is: %u", size, address);
  }
  try {
    WriteDataRecord(ReportDatabase(), buffer, static_cast<uint32_t>(size), address);
  } catch (const Failure& failure) {
    if (failure.systemError() == Failure::kNoSystemError) RtDatabaseFailure(failure);
    FatalError("\r?data.acc write error, disk address is: %u", address);
  }
  PutU16(buffer + 2, 0);
}

void RtWriteRecordClear(uint32_t address, uint8_t* buffer) {
  const uint16_t length = GetU16(buffer);
  std::memset(buffer, 0, length);
  RtWriteRecord(address, buffer, length);
}

void RtReadBtree(uint32_t offset, uint8_t* buffer, int32_t size) {
  if (size <= 0) return;
  ReadOrZeros(DbFile::Index, buffer, static_cast<uint32_t>(size), offset, "\r?b-tree read error");
}

void RtWriteBtree(uint32_t offset, const uint8_t* buffer, int32_t size) {
  if (size <= 0) return;
  Database& db = ReportDatabase();
  try {
    EmptyNodeCache(db);
    WriteAt(db, DbFile::Index, buffer, static_cast<uint32_t>(size), offset);
  } catch (const Failure&) {
    FatalError("\r?btree.acc write error");
  }
}

int32_t DbReadRecord(uint8_t* buffer, int32_t size, uint32_t address) {
  if (size < kHeaderSize) return 1;
  ReadRecordBytes(address, buffer, static_cast<uint32_t>(size));
  const int32_t stored = GetU16(buffer);
  if (size < stored) return 1;
  const uint16_t sum = RtChecksum(buffer, stored);
  std::memset(buffer + stored, 0, static_cast<size_t>(size - stored));
  if (sum != GetU16(buffer + 2)) return 2;
  PutU16(buffer + 2, 0);
  return 0;
}

void DbTruncateData(uint32_t address) {
  Database& db = ReportDatabase();
  RtDatabaseCall([&] { TruncateFile(db, DbFile::Data, AddressToOffset(db.variant, address)); });
}

void DbTruncateIndex(uint32_t offset) {
  Database& db = ReportDatabase();
  RtDatabaseCall([&] {
    EmptyNodeCache(db);
    TruncateFile(db, DbFile::Index, offset);
  });
}

void DbFlush() {
  Database& db = ReportDatabase();
  RtDatabaseCall([&] { FlushNodeCache(db); });
  for (const auto& [handle, name] : {std::pair{db.data, "data.acc"}, std::pair{db.btree, "btree.acc"}}) {
    if (handle >= 0 && fdatasync(handle) != 0) {
      FatalError("\r?%s flush failed %s", name, ErrorName(static_cast<int32_t>(platform::SetLastFileError(errno))));
    }
  }
}

void RtLockDb() {
  RtFlushOutput();
  ReportFiles& files = Files();
  if (files.change) return;  // held already
  if (files.db.lock < 0) FatalError("(mlock) CreateFile lock.acc failed %s", ErrorName(files.lockOpenError));
  RtDatabaseCall([&] { files.change.emplace(files.db); });
}

void RtUnlockDb() {
  ReportFiles& files = Files();
  if (!files.change) return;
  try {
    files.change->Commit();
  } catch (const Failure&) {
    FatalError("unlock failed %s", LastErrorName());
  }
  files.change.reset();
}
