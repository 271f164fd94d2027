// The whole-database lock: an open-file-description lock of bytes 0-7 of the lock file,
// so that it belongs to this open set and not to the process (another descriptor of the
// same file closing elsewhere must not drop it).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/dbfiles/database.h"
#include "common/dbfiles/failure.h"
#include "common/dbfiles/journal.h"
#include "platform/base/lasterror.h"

using namespace dbfiles;

namespace {

int SetRange(int fd, short type, uint64_t start, int command = F_OFD_SETLK) {
  struct flock region = {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(start);
  region.l_len = static_cast<off_t>(kLockRangeLength);
  return fcntl(fd, command, &region);
}

// Waits in the kernel for a range, woken as soon as its holder lets it go; answers 0 or
// the errno of the failure.
int WaitForRange(Database& db, uint64_t start) {
  while (SetRange(db.lock, F_WRLCK, start, F_OFD_SETLKW) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// After a failure inside a change, or a change given up: rolls it back and lets the lock
// go. Should the rollback fail too, the change stays open in the journal and the next
// program that takes the lock rolls it back; nothing is thrown from here.
void GiveUpChange(Database& db) noexcept {
  try {
    RollBackOpenChange(db);
  } catch (...) {
  }
  SetRange(db.lock, F_UNLCK, kLockRangeStart);
}

}  // namespace

void LockDatabase(Database& db) {
  if (const int err = WaitForRange(db, kQueueRangeStart)) FailWithErrno(err, "lock failed");
  const int err = WaitForRange(db, kLockRangeStart);
  SetRange(db.lock, F_UNLCK, kQueueRangeStart);
  if (err != 0) FailWithErrno(err, "lock failed");
  try {
    RollBackOpenChange(db);
  } catch (...) {
    SetRange(db.lock, F_UNLCK, kLockRangeStart);
    throw;
  }
}

void UnlockDatabase(Database& db) {
  if (SetRange(db.lock, F_UNLCK, kLockRangeStart) != 0) {
    platform::SetLastFileError(errno);
    Fail("UnlockFile failed for lock.acc");
  }
}

DatabaseChange::DatabaseChange(Database& db) : db_(db) {
  LockDatabase(db_);
  try {
    BeginChange(db_);
  } catch (...) {
    GiveUpChange(db_);
    throw;
  }
}

DatabaseChange::~DatabaseChange() {
  if (held_) GiveUpChange(db_);
}

void DatabaseChange::Commit() {
  EndChange(db_);
  held_ = false;
  UnlockDatabase(db_);
}
