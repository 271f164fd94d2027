// Opening, reading, writing and locking files.
#include "platform/files/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"

namespace platform {

namespace {
// Turns Windows access bits and a creation mode into open() flags. Access with neither bit set
// opens for reading. O_EXCL makes kCreateNew fail when the name exists, in the same step that
// would create it.
int OpenFlags(uint32_t access, Creation creation) {
  int flags = O_CLOEXEC;
  bool reads = access & kGenericRead, writes = access & kGenericWrite;
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  switch (creation) {
    case kCreateNew: return flags | O_CREAT | O_EXCL;
    case kCreateAlways: return flags | O_CREAT | O_TRUNC;
    case kOpenExisting: return flags;
    case kOpenAlways: return flags | O_CREAT;
    case kTruncateExisting: return flags | O_TRUNC;
  }
  // Reached only by a value outside the enum; OpenFile reports it as an invalid parameter.
  return -1;
}

bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

FileHandle FailOpen(uint32_t code) {
  SetLastError(code);
  return kInvalidFile;
}

bool Succeed() {
  SetLastError(kErrorSuccess);
  return true;
}
}  // namespace

void SetLastErrorForPath(const char* linux_path, int err) {
  if (err == ENOENT) {
    std::string folder = linux_path;
    size_t slash = folder.rfind('/');
    // "/data/a.txt" gives "/data", "/a.txt" gives "/", and a bare "a.txt" gives ".", the current
    // folder.
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    struct stat st;
    bool folder_exists = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    SetLastError(folder_exists ? kErrorFileNotFound : kErrorPathNotFound);
    return;
  }
  SetLastFileError(err);
}

FileHandle OpenFile(std::string_view path, uint32_t access, uint32_t /*share*/, Creation creation) {
  int flags = OpenFlags(access, creation);
  if (flags < 0) return FailOpen(kErrorInvalidParameter);
  std::optional<std::string> mapped = MapPath(path);
  if (!mapped) return kInvalidFile;
  struct stat st;
  // Whether the file existed must be learnt before open(), which may create it; afterwards the two
  // cases look alike. The same stat refuses folders, whatever the creation mode.
  bool existed = stat(mapped->c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return FailOpen(kErrorAccessDenied);
  int fd = open(mapped->c_str(), flags, 0666);
  if (fd < 0) {
    // errno is saved first, because the calls that follow may change it.
    int err = errno;
    if (err == EEXIST) return FailOpen(kErrorFileExists);
    SetLastErrorForPath(mapped->c_str(), err);
    return kInvalidFile;
  }
  bool reports_existing = creation == kCreateAlways || creation == kOpenAlways;
  // A successful open can leave a nonzero last error, so callers must judge success by the handle
  // and use the last error only to tell an existing file from a new one.
  SetLastError(existed && reports_existing ? kErrorAlreadyExists : kErrorSuccess);
  return fd;
}

bool CloseFile(FileHandle file) {
  // close is not repeated after EINTR: Linux has already released the descriptor, and a second
  // close could hit the same number newly given to another thread.
  if (close(file) != 0) return Fail(errno == EBADF ? kErrorInvalidHandle : FileErrorFromErrno(errno));
  return Succeed();
}

bool ReadFile(FileHandle file, void* buffer, uint32_t size, uint32_t* done) {
  *done = 0;
  ssize_t got;
  // One read is enough, since a short count is a success; only a signal that arrives before any
  // data repeats it.
  do got = read(file, buffer, size);
  while (got < 0 && errno == EINTR);
  if (got < 0) return Fail(FileErrorFromErrno(errno));
  *done = uint32_t(got);
  return Succeed();
}

bool WriteFile(FileHandle file, const void* buffer, uint32_t size, uint32_t* done) {
  *done = 0;
  const char* bytes = static_cast<const char*>(buffer);
  // write may take less than it was given: of 100 bytes it may accept 60, and the next turn sends
  // the 40 from offset 60. After an error *done keeps the bytes already written. A size of 0
  // succeeds without calling write.
  while (*done < size) {
    ssize_t put = write(file, bytes + *done, size - *done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Fail(FileErrorFromErrno(errno));
    *done += uint32_t(put);
  }
  return Succeed();
}

int64_t SeekFile(FileHandle file, int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::kBegin ? SEEK_SET : origin == SeekOrigin::kCurrent ? SEEK_CUR : SEEK_END;
  off_t position = lseek(file, offset, whence);
  if (position < 0) {
    SetLastError(errno == EINVAL ? kErrorNegativeSeek : FileErrorFromErrno(errno));
    return -1;
  }
  SetLastError(kErrorSuccess);
  return position;
}

int64_t FileSize(FileHandle file) {
  struct stat st;
  if (fstat(file, &st) != 0) {
    SetLastFileError(errno);
    return -1;
  }
  SetLastError(kErrorSuccess);
  return st.st_size;
}

bool SetEndOfFile(FileHandle file) {
  // Seeking by 0 only asks for the position. At position 10 a 100-byte file is cut to 10 bytes; at
  // position 100 a 10-byte file grows to 100, the gap reading as zeros. The position itself stays.
  off_t position = lseek(file, 0, SEEK_CUR);
  if (position < 0 || ftruncate(file, position) != 0) return Fail(FileErrorFromErrno(errno));
  return Succeed();
}

bool FlushFile(FileHandle file) {
  // EINVAL means that the descriptor is of a kind that cannot be synced, such as a pipe, and
  // counts as success.
  if (fsync(file) != 0 && errno != EINVAL) return Fail(FileErrorFromErrno(errno));
  return Succeed();
}

namespace {
bool SetRegionLock(FileHandle file, uint64_t offset, uint64_t length, short type, bool wait) {
  // fcntl takes a length of 0 as "to the end of the file and beyond", so an empty region must
  // return before it gets there, for unlocking too.
  if (length == 0) return Succeed();
  // The region's end must fit a signed 64-bit offset. Subtracting from the limit avoids a sum that
  // could wrap: at offset LLONG_MAX - 10 a length of 10 passes and 11 is refused.
  if (offset > uint64_t(LLONG_MAX) || length > uint64_t(LLONG_MAX) - offset) return Fail(kErrorInvalidParameter);
  // The empty braces also zero l_pid, which open-file-description locks require.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t(offset);
  lock.l_len = off_t(length);
  int result;
  do result = fcntl(file, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
  while (result != 0 && errno == EINTR);
  if (result == 0) return Succeed();
  // Linux may report a conflicting lock by either of these two errno values.
  return Fail(errno == EAGAIN || errno == EACCES ? kErrorLockViolation : FileErrorFromErrno(errno));
}
}  // namespace

bool LockRegion(FileHandle file, uint64_t offset, uint64_t length, LockMode mode, bool wait) {
  return SetRegionLock(file, offset, length, mode == LockMode::kShared ? F_RDLCK : F_WRLCK, wait);
}

bool UnlockRegion(FileHandle file, uint64_t offset, uint64_t length) {
  return SetRegionLock(file, offset, length, F_UNLCK, false);
}

}  // namespace platform
