// The child tuple file, opened only through the user's own zov folder and never through a
// symbolic link.
#include "zov/builtins/child_tuple_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "platform/paths/specialfolders.h"
#include "zov/builtins/etr.h"

namespace {

std::optional<std::string> ZovFolderPath(bool make) {
  std::optional<std::string> appdata = platform::SpecialFolderPath(platform::kCsidlLocalAppData, make);
  if (!appdata) return std::nullopt;
  return *appdata + "/zov";
}

std::string FileName(int32_t parent) { return "pid" + std::to_string(parent) + ".etr"; }

bool OwnedByUser(int fd, bool folder) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_uid == geteuid() && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

// The zov folder, opened: made (mode 0700) when make is set and it is missing. -1 with the
// last error set when it is missing or not the user's own folder.
int OpenZovFolder(const std::string& path, bool make) {
  if (make && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    platform::SetLastFileError(errno);
    return -1;
  }
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) platform::SetLastError(platform::kErrorPathNotFound);
    else platform::SetLastFileError(errno);
    return -1;
  }
  if (!OwnedByUser(fd, true)) {
    close(fd);
    platform::SetLastError(platform::kErrorAccessDenied);
    return -1;
  }
  return fd;
}

// The whole file, or nothing when it is missing, not a plain file of the user's own, or
// unreadable.
std::optional<std::vector<uint8_t>> ReadOwnFile(int folder, const std::string& name) {
  int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bool own = OwnedByUser(fd, false);
  std::vector<uint8_t> buffer(65536);
  for (uint32_t got; own && platform::ReadFile(fd, buffer.data(), uint32_t(buffer.size()), &got) && got > 0;)
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
  close(fd);
  if (!own) return std::nullopt;
  return bytes;
}

}  // namespace

bool WriteChildTuple(int32_t parent, const uint8_t* image, uint32_t size, bool make_folder, std::string* path) {
  std::optional<std::string> folder_path = ZovFolderPath(make_folder);
  std::string name = FileName(parent);
  *path = folder_path.value_or("") + "/" + name;
  if (!folder_path) return false;
  int folder = OpenZovFolder(*folder_path, make_folder);
  if (folder < 0) return false;
  // Made afresh: whatever stands under the name (an older image, a link) goes first.
  unlinkat(folder, name.c_str(), 0);
  int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) platform::SetLastFileError(errno);
  close(folder);
  if (fd < 0) return false;
  uint32_t written;
  bool whole = platform::WriteFile(fd, image, size, &written);
  close(fd);
  return whole;
}

RV TakeChildTuple(int32_t parent) {
  std::optional<std::string> folder_path = ZovFolderPath(false);
  int folder = folder_path ? OpenZovFolder(*folder_path, false) : -1;
  if (folder < 0) return TupleFromETR(nullptr, 0);
  std::string name = FileName(parent);
  std::optional<std::vector<uint8_t>> image = ReadOwnFile(folder, name);
  if (image) unlinkat(folder, name.c_str(), 0);
  close(folder);
  if (!image || image->empty()) return TupleFromETR(nullptr, 0);
  return TupleFromETR(image->data(), static_cast<int64_t>(image->size()));
}

bool ChildTupleWaiting(int32_t parent) {
  std::optional<std::string> folder_path = ZovFolderPath(false);
  int folder = folder_path ? OpenZovFolder(*folder_path, false) : -1;
  if (folder < 0) return false;
  struct stat st;
  bool waiting = fstatat(folder, FileName(parent).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  close(folder);
  return waiting;
}
