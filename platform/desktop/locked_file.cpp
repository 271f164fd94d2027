// Whole-file exclusive OFD locks on desktop files: taken at open, dropped at close.
#include "platform/desktop/locked_file.h"

#include "platform/base/desktopfolder.h"
#include "platform/base/lasterror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::string DesktopPath(const std::string& name) { return DesktopFolder() + "/" + name; }

// Device and inode together identify a file, so a new file under the same path doesn't match. If
// either lookup fails, as for a removed path, the answer is false.
bool OpensPath(int fd, const std::string& path) {
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

LockedFile::LockedFile(const std::string& name) {
  int fd = open(DesktopPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastFileError(errno);
    return;
  }
  // The zeroed start and length cover the whole file, however far it grows.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Waits until the lock is free; a signal that interrupts the wait just starts it again.
  while (fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
    if (errno != EINTR) {
      SetLastFileError(errno);
      close(fd);
      return;
    }
  }
  // Set only once the lock is held, so ok() also means locked.
  fd_ = fd;
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) close(fd_);
}

int64_t LockedFile::Size() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? st.st_size : 0;
}

std::string LockedFile::Read(int64_t offset, size_t size) const {
  std::string out(size, '\0');
  size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd_, out.data() + got, size - got, offset + static_cast<int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both stop the loop, and the caller gets the bytes read so far.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

// Repeats after partial writes until all bytes are out. A failure midway leaves the bytes already
// written in the file.
bool LockedFile::Write(int64_t offset, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd_, p + done, size - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastFileError(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform
