// POSIX files for the stores: pread/pwrite, shared mappings, open-file-description locks,
// fsync.
#include "zov/stores/storefile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/lasterror.h"
#include "platform/files/file.h"

namespace {

// Gives the stores files that are read and written at explicit offsets, mapped windows onto them,
// and the folder and rename steps around them. Calls report failure by returning false, or null
// from the windows, after setting the platform's last error, which StoreSystemFailure later puts
// into its message. A StoreFile owns its descriptor and, through it, the lock on the file.
// BufferedAppender gathers small writes on top of WriteAt.
bool Fail() {
  platform::SetLastFileError(errno);
  return false;
}

bool FailForPath(const std::string& path) {
  platform::SetLastErrorForPath(path.c_str(), errno);
  return false;
}

}  // namespace

StoreFile::StoreFile(StoreFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

StoreFile& StoreFile::operator=(StoreFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

StoreFile::~StoreFile() { Close(); }

bool StoreFile::Open(const std::string& path, Mode mode) {
  Close();
  int flags = O_RDWR | O_CLOEXEC;
  // O_EXCL makes the call fail on an existing file instead of opening it.
  if (mode == Mode::kCreateNew) flags |= O_CREAT | O_EXCL;
  int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) return FailForPath(path);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Start and length are 0, which covers the whole file however far it grows. The lock belongs to
  // this open description, so even a second Open in the same process is refused, and the call does
  // not wait.
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    int err = errno;
    close(fd);
    if (err == EAGAIN || err == EACCES) {
      platform::SetLastError(platform::kErrorSharingViolation);
      return false;
    }
    platform::SetLastFileError(err);
    return false;
  }
  fd_ = fd;
  return true;
}

void StoreFile::Close() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

bool StoreFile::Size(int64_t& size) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return Fail();
  size = st.st_size;
  return true;
}

bool StoreFile::ReadAt(int64_t offset, void* buffer, int64_t length, int64_t& got) const {
  got = 0;
  char* out = static_cast<char*>(buffer);
  while (got < length) {
    ssize_t n = pread(fd_, out + got, static_cast<size_t>(length - got), offset + got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    // The end of the file is not an error here: the call succeeds with got below length, and
    // ReadExactly is the variant that refuses this.
    if (n == 0) break;
    got += n;
  }
  return true;
}

bool StoreFile::ReadExactly(int64_t offset, void* buffer, int64_t length) const {
  int64_t got = 0;
  if (!ReadAt(offset, buffer, length, got)) return false;
  if (got == length) return true;
  platform::SetLastError(platform::kErrorHandleEof);
  return false;
}

bool StoreFile::WriteAt(int64_t offset, const void* buffer, int64_t length) {
  const char* in = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < length) {
    ssize_t n = pwrite(fd_, in + done, static_cast<size_t>(length - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    // Without this exit a write that makes no progress would loop for ever.
    if (n == 0) {
      platform::SetLastError(platform::kErrorDiskFull);
      return false;
    }
    done += n;
  }
  return true;
}

bool StoreFile::Truncate(int64_t size) {
  if (ftruncate(fd_, size) != 0) return Fail();
  return true;
}

bool StoreFile::Sync() {
  if (fsync(fd_) != 0) return Fail();
  return true;
}

FileWindows::~FileWindows() {
  for (uint8_t* window : windows_) {
    if (window != nullptr) munmap(window, static_cast<size_t>(kWindow + reach_));
  }
}

// Maps a window on first use and keeps it, so pointers stay valid until the object is destroyed.
// Each window runs reach_ bytes into the next one, which keeps an item that starts near the border
// in one piece. The offset is not compared with the file's size, and touching pages beyond the end
// raises SIGBUS.
uint8_t* FileWindows::At(int64_t offset) {
  const size_t k = static_cast<size_t>(offset / kWindow);
  if (k >= windows_.size()) windows_.resize(k + 1, nullptr);
  if (windows_[k] == nullptr) {
    void* window = mmap(nullptr, static_cast<size_t>(kWindow + reach_), PROT_READ | PROT_WRITE,
                        MAP_SHARED, file_.fd_, static_cast<off_t>(k) * kWindow);
    if (window == MAP_FAILED) {
      Fail();
      return nullptr;
    }
    windows_[k] = static_cast<uint8_t*>(window);
  }
  // Offset kWindow + 5 gives k = 1 and byte 5 of that window.
  return windows_[k] + (offset - static_cast<int64_t>(k) * kWindow);
}

bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  return FailForPath(path);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) return true;
  return FailForPath(path);
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  return FailForPath(from);
}

bool SyncFolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailForPath(path);
  // Syncing the folder itself makes renames and new entries in it durable; errno is saved because
  // close may change it.
  bool ok = fsync(fd) == 0;
  int err = errno;
  close(fd);
  if (!ok) platform::SetLastFileError(err);
  return ok;
}

StorePath StorePath::In(const std::string& name) const {
  // An empty path gives the bare name, and a trailing slash is not doubled.
  std::string inside = path.empty() ? name : path.back() == '/' ? path + name : path + "/" + name;
  return {std::move(inside), shown + "\\" + name};
}

bool BufferedAppender::Append(const void* bytes, int64_t length) {
  constexpr size_t kFlushAt = 1 << 20;
  buffer_.append(static_cast<const char*>(bytes), static_cast<size_t>(length));
  // True may only mean that the bytes are buffered, so the last Append needs a Flush after it.
  return buffer_.size() < kFlushAt || Flush();
}

bool BufferedAppender::Flush() {
  if (!file_.WriteAt(written_, buffer_.data(), static_cast<int64_t>(buffer_.size()))) {
    return false;
  }
  // Moves on only after a full write, so a failed Flush keeps its bytes and their place in the
  // file.
  written_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  return true;
}
