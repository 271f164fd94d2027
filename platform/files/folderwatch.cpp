// Folder change notifications over inotify.
#include "platform/files/folderwatch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>

#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "platform/paths/paths.h"

namespace platform {

namespace {
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

uint32_t InotifyMask(uint32_t filter) {
  uint32_t mask = 0;
  if (filter & (kNotifyFileName | kNotifyDirName)) mask |= kNameEvents;
  if (filter & kNotifyAttributes) mask |= IN_ATTRIB;
  if (filter & (kNotifySize | kNotifyLastWrite)) mask |= IN_MODIFY | IN_CLOSE_WRITE;
  // IN_ONLYDIR makes adding a watch fail with ENOTDIR when the path is not a folder.
  return mask | IN_ONLYDIR;
}

bool Wanted(const inotify_event& event, uint32_t filter) {
  bool folder = event.mask & IN_ISDIR;
  // inotify has the same name events for files and folders, so the caller's choice between the two
  // is applied here by the IN_ISDIR flag.
  if (event.mask & kNameEvents) return filter & (folder ? kNotifyDirName : kNotifyFileName);
  if (event.mask & IN_ATTRIB) return filter & kNotifyAttributes;
  if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) return filter & (kNotifySize | kNotifyLastWrite);
  return false;
}
}  // namespace

FolderWatch::FolderWatch(int fd, bool subtree, uint32_t filter) : fd_(fd), subtree_(subtree), filter_(filter) {}

// Closing the inotify descriptor also removes every watch added to it.
FolderWatch::~FolderWatch() { close(fd_); }

std::unique_ptr<FolderWatch> FolderWatch::Start(std::string_view folder, bool subtree, uint32_t filter) {
  if ((filter & 0x1F) == 0) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  std::optional<std::string> mapped = MapPath(folder);
  if (!mapped) return nullptr;
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    SetLastFileError(errno);
    return nullptr;
  }
  std::unique_ptr<FolderWatch> watch(new FolderWatch(fd, subtree, filter));
  // With subtree, folders below are watched for names as well, so new ones are seen.
  if (!watch->AddFolder(*mapped)) {
    // A path that names a file is treated as a missing name: "/data/a.txt" gives "file not found",
    // since "/data" exists.
    SetLastErrorForPath(mapped->c_str(), errno == ENOTDIR ? ENOENT : errno);
    return nullptr;
  }
  // The result is dropped because entries already present are not changes. A folder below that
  // cannot be watched does not fail the start.
  if (subtree) watch->AddFoldersBelow(*mapped);
  SetLastError(kErrorSuccess);
  return watch;
}

bool FolderWatch::AddFolder(const std::string& path) {
  // Subtree watches ask for name events even when the filter does not, since new folders are found
  // through them; Wanted later drops those the caller did not ask for.
  uint32_t mask = InotifyMask(filter_) | (subtree_ ? kNameEvents : 0);
  int wd = inotify_add_watch(fd_, path.c_str(), mask);
  if (wd < 0) return false;
  // Events carry only the watch number, so this map is what gives a folder's path back. Adding the
  // same folder twice yields the same number and just rewrites the entry.
  folders_[wd] = path;
  return true;
}

uint32_t FolderWatch::AddFoldersBelow(const std::string& path) {
  uint32_t found = 0;
  DIR* dir = opendir(path.c_str());
  if (!dir) return found;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string child = path + "/" + name;
    struct stat st;
    // lstat keeps the walk from following links to folders, which could lead out of the tree or
    // round in a circle; a link counts as a file name.
    if (lstat(child.c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      found |= kNotifyFileName;
      continue;
    }
    found |= kNotifyDirName;
    // The watch is set before the folder is listed, so an entry made in between is seen by one or
    // the other.
    if (AddFolder(child)) found |= AddFoldersBelow(child);
  }
  closedir(dir);
  return found;
}

bool FolderWatch::TakeEvents() {
  bool wanted = false;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    ssize_t got = read(fd_, buffer, sizeof buffer);
    // The descriptor does not block, so an empty queue ends the loop with an error return. Reading
    // goes on after a wanted event, so that folder bookkeeping stays current.
    if (got <= 0) break;
    for (char* at = buffer; at < buffer + got;) {
      const inotify_event& event = *reinterpret_cast<const inotify_event*>(at);
      // Records vary in length: the name's len bytes, padding included, follow the fixed part.
      // Stepping on here lets the continue below work.
      at += sizeof(inotify_event) + event.len;
      // The kernel has dropped this watch, for instance because its folder was deleted.
      if (event.mask & IN_IGNORED) {
        folders_.erase(event.wd);
        continue;
      }
      if (subtree_ && (event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)) && event.len > 0) {
        auto parent = folders_.find(event.wd);
        if (parent != folders_.end()) {
          // Names made in the new folder before its watch existed are changes too.
          std::string child = parent->second + "/" + event.name;
          if (AddFolder(child)) wanted |= (AddFoldersBelow(child) & filter_) != 0;
        }
      }
      wanted |= Wanted(event, filter_);
    }
  }
  return wanted;
}

bool FolderWatch::Wait(int32_t timeout_ms) {
  // Once set, the signal lasts until Rearm, and further Waits return at once without reading the
  // queue.
  if (!signalled_) signalled_ = TakeEvents();
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!signalled_) {
    int32_t left = -1;
    if (timeout_ms >= 0) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      int64_t waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      // A timeout of 0 ends here after the single look at the queue above; a negative one never
      // reaches this test and waits without limit.
      if (waited >= timeout_ms) break;
      // The remaining time is worked out anew each turn, so unwanted events do not stretch the
      // wait: after one at 300 ms of 1000, 700 are left.
      left = int32_t(timeout_ms - waited);
    }
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, left) > 0) signalled_ = TakeEvents();
  }
  SetLastError(signalled_ ? kErrorSuccess : kWaitTimeout);
  return signalled_;
}

void FolderWatch::Rearm() {
  // The queue is left alone, so changes that arrived while the signal was set are found by the
  // next Wait.
  signalled_ = false;
  SetLastError(kErrorSuccess);
}

}  // namespace platform
