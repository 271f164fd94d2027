// Named objects as files "<kind>.<name>" of the desktop folder. Two lock bytes far past any
// content: the gate, held exclusively while one process creates or opens the object, and
// the holders byte, share-locked by every holder. Whoever passes the gate and can lock the
// holders byte exclusively is alone: the object is new (or stale) and is started afresh.
#include "platform/desktop/named_object.h"

#include "platform/base/lasterror.h"
#include "platform/desktop/locked_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

constexpr off_t kGateByte = off_t(1) << 40;
constexpr off_t kHoldersByte = kGateByte + 1;
constexpr size_t kMaxFileName = 250;

bool SetLock(int fd, off_t at, short type, bool wait) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Object names may hold any byte; the file name keeps letters, digits, '-' and '_' and
// writes every other byte as %XX, so no name can leave the desktop folder.
std::string FileNameOf(const std::string& kind, const std::string& name) {
  std::string out = kind + ".";
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<NamedObject> NamedObject::Create(const std::string& kind, const std::string& name,
                                                 uint32_t size, bool* existed,
                                                 const std::function<void(uint8_t*)>& initialise) {
  return Hold(kind, name, true, size, existed, initialise);
}

std::unique_ptr<NamedObject> NamedObject::Open(const std::string& kind, const std::string& name) {
  bool existed = false;
  return Hold(kind, name, false, 0, &existed, {});
}

std::unique_ptr<NamedObject> NamedObject::Hold(const std::string& kind, const std::string& name,
                                               bool create, uint32_t size, bool* existed,
                                               const std::function<void(uint8_t*)>& initialise) {
  if (create && size == 0) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  std::string fileName = FileNameOf(kind, name);
  if (fileName.size() > kMaxFileName) {
    SetLastError(kErrorFilenameExcedRange);
    return nullptr;
  }
  std::unique_ptr<NamedObject> object(new NamedObject());
  object->path_ = DesktopPath(fileName);
  // The last holder removes the file on its way out; an opener that got the file just
  // before that finds it gone once it passes the gate, and opens afresh.
  for (;;) {
    object->fd_ = open(object->path_.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (object->fd_ < 0) {
      SetLastFileError(errno);
      return nullptr;
    }
    if (!SetLock(object->fd_, kGateByte, F_WRLCK, true)) {
      SetLastFileError(errno);
      return nullptr;
    }
    if (OpensPath(object->fd_, object->path_)) break;
    close(object->fd_);
    object->fd_ = -1;
  }
  const int fd = object->fd_;
  bool alone = SetLock(fd, kHoldersByte, F_WRLCK, false);
  *existed = !alone;
  bool ready = true;
  if (alone && !create) {
    SetLastError(kErrorFileNotFound);
    ready = false;
  } else if (alone) {
    ready = ftruncate(fd, 0) == 0 && ftruncate(fd, size) == 0;
  } else {
    struct stat st;
    ready = fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= UINT32_MAX;
    size = ready ? static_cast<uint32_t>(st.st_size) : 0;
  }
  if (ready) {
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ready = map != MAP_FAILED;
    if (ready) {
      object->data_ = static_cast<uint8_t*>(map);
      object->size_ = size;
      if (alone && initialise) initialise(object->data_);
    }
    if (!ready) SetLastFileError(errno);
  }
  // Our exclusive holders lock becomes a shared one in one step, so no opener slips in.
  if (ready && !SetLock(fd, kHoldersByte, F_RDLCK, true)) {
    SetLastFileError(errno);
    ready = false;
  }
  SetLock(fd, kGateByte, F_UNLCK, false);
  if (!ready) return nullptr;
  return object;
}

bool NamedObject::HeldByOthers() const {
  // Our own shared lock never conflicts with a lock asked for through the same description.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kHoldersByte;
  lock.l_len = 1;
  return fcntl(fd_, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

NamedObject::~NamedObject() {
  if (data_) munmap(data_, size_);
  if (fd_ < 0) return;
  // The last holder takes the object away, as Windows does when its last handle closes.
  if (data_ && SetLock(fd_, kGateByte, F_WRLCK, true) && SetLock(fd_, kHoldersByte, F_WRLCK, false) &&
      OpensPath(fd_, path_)) {
    unlink(path_.c_str());
  }
  close(fd_);
}

}  // namespace platform
