// Positioned reads and writes of the database files.
#include "common/dbfiles/fileio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/dbfiles/database.h"
#include "common/dbfiles/journal.h"
#include "common/dbfiles/failure.h"

namespace dbfiles {

namespace {

// Moves byte ranges between buffers and the set's three files, looping because pread and pwrite
// may transfer less than asked. Each call carries its own offset, so no file position is shared.
// Data and index writes pass through SaveBeforeWrite first, and system call errors leave through
// SystemFailure.
int Handle(const Database& db, DbFile file) {
  switch (file) {
    case DbFile::Data: return db.data;
    case DbFile::Index: return db.btree;
    case DbFile::Lock: return db.lock;
  }
  return -1;
}

// The names failures give the files (of either set).
const char* Name(DbFile file) {
  switch (file) {
    case DbFile::Data: return "data.acc";
    case DbFile::Index: return "btree.acc";
    case DbFile::Lock: return "lock.acc";
  }
  return "";
}

[[noreturn]] void SystemFailure(DbFile file, const char* what, int err) {
  FailWithErrno(err, "%s %s failed", Name(file), what);
}

}  // namespace

uint32_t ReadAt(Database& db, DbFile file, uint8_t* buffer, uint32_t count, uint64_t offset) {
  const int fd = Handle(db, file);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) SystemFailure(file, "read", errno);
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  // Reading past the end is no failure: asking 4 bytes where 2 remain answers 2 and zeroes the
  // other two.
  std::memset(buffer + done, 0, count - done);
  return done;
}

void WriteAt(Database& db, DbFile file, const uint8_t* buffer, uint32_t count, uint64_t offset) {
  // Must come before the first pwrite, while the file still holds the old bytes. The lock file is
  // exempt because the saved pieces themselves go there.
  if (file != DbFile::Lock) SaveBeforeWrite(db, file, offset, count);
  const int fd = Handle(db, file);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A pwrite of 0 bytes sets no errno, so ENOSPC is reported; retrying could loop for ever.
    if (n <= 0) SystemFailure(file, "write", n < 0 ? errno : ENOSPC);
    done += static_cast<uint32_t>(n);
  }
}

uint64_t FileSize(Database& db, DbFile file) {
  struct stat st = {};
  if (fstat(Handle(db, file), &st) != 0) SystemFailure(file, "size", errno);
  return static_cast<uint64_t>(st.st_size);
}

void TruncateFile(Database& db, DbFile file, uint64_t size) {
  // Unlike WriteAt, this saves nothing beforehand; a size beyond the end extends the file with
  // zeros.
  if (ftruncate(Handle(db, file), static_cast<off_t>(size)) != 0) SystemFailure(file, "truncate", errno);
}

}  // namespace dbfiles
