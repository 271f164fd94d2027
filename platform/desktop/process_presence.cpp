// Presence files "p<pid>.live" of the desktop folder.
#include "platform/desktop/process_presence.h"

#include "platform/base/desktopfolder.h"
#include "platform/base/lasterror.h"
#include "platform/desktop/locked_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

namespace {

std::string ProcessFileName(const char* format, uint32_t pid) {
  char name[32];
  std::snprintf(name, sizeof name, format, pid);
  return name;
}

bool TryLock(int fd) {
  struct flock hold = {};
  hold.l_type = F_WRLCK;
  hold.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &hold) == 0;
}

}  // namespace

std::string PresenceFileName(uint32_t pid) { return ProcessFileName("p%u.live", pid); }
std::string ProcessSocketName(uint32_t pid) { return ProcessFileName("p%u.sock", pid); }
std::string ControlSocketName(uint32_t pid) { return ProcessFileName("c%u.ctl", pid); }

bool AnnounceProcess() {
  static std::mutex mutex;
  static bool present = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (present) return true;
  const std::string path = DesktopPath(PresenceFileName(static_cast<uint32_t>(getpid())));
  // A stale file of an ended process with our number may be in the hands of another
  // process removing it: then the lock or the path fails us for a moment, and we try anew.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      SetLastFileError(errno);
      return false;
    }
    if (TryLock(fd) && OpensPath(fd, path)) {
      // The descriptor stays open for the life of the process: it is the presence.
      present = true;
      return true;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  SetLastError(kErrorSharingViolation);
  return false;
}

void RemoveStaleProcessFiles() {
  DIR* folder = opendir(DesktopFolder().c_str());
  if (!folder) return;
  const uint32_t self = static_cast<uint32_t>(getpid());
  while (dirent* entry = readdir(folder)) {
    unsigned pid = 0;
    char tail = 0;
    if (std::sscanf(entry->d_name, "p%u.liv%c", &pid, &tail) != 2 || tail != 'e' || pid == self) continue;
    std::string presence = DesktopPath(PresenceFileName(pid));
    if (presence != DesktopPath(entry->d_name)) continue;
    int fd = open(presence.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    // Holding the lock keeps a new process of that number out until the files are gone.
    if (TryLock(fd) && OpensPath(fd, presence)) {
      unlink(DesktopPath(ProcessSocketName(pid)).c_str());
      unlink(DesktopPath(ControlSocketName(pid)).c_str());
      unlink(presence.c_str());
    }
    close(fd);
  }
  closedir(folder);
}

bool IsProcessAlive(uint32_t pid) {
  if (pid == static_cast<uint32_t>(getpid())) return true;
  int fd = open(DesktopPath(PresenceFileName(pid)).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  bool alive = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return alive;
}

}  // namespace platform
