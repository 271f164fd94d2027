// The whole-database lock: an open-file-description lock of bytes 0-7 of the lock file,
// so that it belongs to this open set and not to the process (another descriptor of the
// same file closing elsewhere must not drop it).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/dbfiles/database.h"
#include "common/failure.h"
#include "platform/base/lasterror.h"

namespace {

constexpr useconds_t kRetryMicroseconds = 100 * 1000;

int SetRange(int fd, short type) {
  struct flock region = {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 8;
  return fcntl(fd, F_OFD_SETLK, &region);
}

}  // namespace

void LockDatabase(Database& db) {
  while (SetRange(db.lock, F_WRLCK) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EACCES) {
      platform::SetLastError(platform::kErrorLockViolation);
      usleep(kRetryMicroseconds);
      continue;
    }
    const uint32_t code = platform::SetLastFileError(err);
    FatalError("lock failed %s", ErrorName(static_cast<int32_t>(code)));
  }
}

void UnlockDatabase(Database& db) {
  if (SetRange(db.lock, F_UNLCK) != 0) {
    platform::SetLastFileError(errno);
    FatalError("UnlockFile failed for lock.acc");
  }
}

DatabaseChange::DatabaseChange(Database& db) : db_(db) { LockDatabase(db_); }

DatabaseChange::~DatabaseChange() {
  if (held_) UnlockDatabase(db_);
}

void DatabaseChange::Commit() {
  held_ = false;
  UnlockDatabase(db_);
}
