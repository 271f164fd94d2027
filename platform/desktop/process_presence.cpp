// Presence files "p<pid>.live" of the desktop folder.
#include "platform/desktop/process_presence.h"

#include "platform/base/lasterror.h"
#include "platform/desktop/locked_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace platform {

namespace {
std::string PresenceName(uint32_t pid) { return "p" + std::to_string(pid) + ".live"; }
}  // namespace

bool AnnounceProcess() {
  static std::mutex mutex;
  static bool present = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (present) return true;
  int fd = open(DesktopPath(PresenceName(static_cast<uint32_t>(getpid()))).c_str(),
                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastFileError(errno);
    return false;
  }
  struct flock hold = {};
  hold.l_type = F_WRLCK;
  hold.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &hold) != 0) {
    SetLastFileError(errno);
    close(fd);
    return false;
  }
  // The descriptor stays open for the life of the process: it is the presence.
  present = true;
  return true;
}

bool IsProcessAlive(uint32_t pid) {
  if (pid == static_cast<uint32_t>(getpid())) return true;
  int fd = open(DesktopPath(PresenceName(pid)).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  bool alive = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return alive;
}

}  // namespace platform
