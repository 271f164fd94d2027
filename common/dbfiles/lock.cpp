// The whole-database lock: an open-file-description lock of bytes 0-7 of the lock file,
// so that it belongs to this open set and not to the process (another descriptor of the
// same file closing elsewhere must not drop it).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/dbfiles/database.h"
#include "common/dbfiles/journal.h"
#include "common/failure.h"
#include "platform/base/lasterror.h"

namespace {

int SetRange(int fd, short type, uint64_t start, int command = F_OFD_SETLK) {
  struct flock region = {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(start);
  region.l_len = static_cast<off_t>(dbfiles::kLockRangeLength);
  return fcntl(fd, command, &region);
}

[[noreturn]] void LockFailed(int err) {
  const uint32_t code = platform::SetLastFileError(err);
  FatalError("lock failed %s", ErrorName(static_cast<int32_t>(code)));
}

// Waits in the kernel for a range, woken as soon as its holder lets it go.
void WaitForRange(Database& db, uint64_t start) {
  while (SetRange(db.lock, F_WRLCK, start, F_OFD_SETLKW) != 0) {
    if (errno != EINTR) LockFailed(errno);
  }
}

}  // namespace

void LockDatabase(Database& db) {
  WaitForRange(db, dbfiles::kQueueRangeStart);
  WaitForRange(db, dbfiles::kLockRangeStart);
  if (SetRange(db.lock, F_UNLCK, dbfiles::kQueueRangeStart) != 0) LockFailed(errno);
  dbfiles::RollBackOpenChange(db);
}

void UnlockDatabase(Database& db) {
  if (SetRange(db.lock, F_UNLCK, dbfiles::kLockRangeStart) != 0) {
    platform::SetLastFileError(errno);
    FatalError("UnlockFile failed for lock.acc");
  }
}

DatabaseChange::DatabaseChange(Database& db) : db_(db) {
  LockDatabase(db_);
  dbfiles::BeginChange(db_);
}

DatabaseChange::~DatabaseChange() {
  if (!held_) return;
  dbfiles::RollBackOpenChange(db_);
  UnlockDatabase(db_);
}

void DatabaseChange::Commit() {
  held_ = false;
  dbfiles::EndChange(db_);
  UnlockDatabase(db_);
}
