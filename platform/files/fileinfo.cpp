// File attributes, sizes and times.
#include "platform/files/fileinfo.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"

namespace platform {

namespace {
// Seconds from 1 January 1601 to 1 January 1970.
constexpr int64_t kEpochDifference = 11644473600;

// "/home/x/.profile" gives ".profile"; a path without a separator is returned whole, and one
// ending in a separator gives an empty name.
std::string_view LastName(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}
}  // namespace

uint64_t FileTimeFromTimespec(timespec time) {
  int64_t seconds = int64_t(time.tv_sec) + kEpochDifference;
  // Times before 1601 have no unsigned FILETIME and become 0.
  if (seconds < 0) return 0;
  // One second is 10,000,000 units of 100 ns. For 1.5 s after 1970 this is 11644473601 * 10000000
  // + 5000000 = 116444736015000000; digits below 100 ns are dropped.
  return uint64_t(seconds) * 10000000u + uint64_t(time.tv_nsec) / 100u;
}

timespec TimespecFromFileTime(uint64_t file_time) {
  timespec time{};
  // The conversion to signed comes before the subtraction, so times before 1970 give negative
  // seconds. The remainder is nonnegative, which keeps tv_nsec between 0 and 999999900.
  time.tv_sec = time_t(int64_t(file_time / 10000000u) - kEpochDifference);
  time.tv_nsec = long(file_time % 10000000u) * 100;
  return time;
}

uint32_t AttributesOf(const struct stat& st, std::string_view name) {
  uint32_t attributes = S_ISDIR(st.st_mode) ? kAttributeDirectory : kAttributeArchive;
  if (!S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR)) attributes |= kAttributeReadOnly;
  // The folder entries "." and ".." begin with a dot too but are not hidden: the length test
  // excludes the first, the comparison the second.
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= kAttributeHidden;
  return attributes;
}

FileInfo FileInfoOf(const struct stat& st, std::string_view name) {
  FileInfo info;
  info.attributes = AttributesOf(st, name);
  info.size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
  info.times.write = FileTimeFromTimespec(st.st_mtim);
  info.times.access = FileTimeFromTimespec(st.st_atim);
  // struct stat holds no creation time, so the last write stands in for it.
  info.times.creation = info.times.write;
  return info;
}

uint32_t GetFileAttributes(std::string_view path) {
  FileInfo info;
  return GetFileInfo(path, &info) ? info.attributes : kInvalidFileAttributes;
}

bool SetFileAttributes(std::string_view path, uint32_t attributes) {
  std::optional<std::string> mapped = MapPath(path);
  if (!mapped) return false;
  struct stat st;
  if (stat(mapped->c_str(), &st) != 0) {
    SetLastErrorForPath(mapped->c_str(), errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    // Setting read-only takes write permission from everyone; clearing it gives it back to the
    // owner alone. Mode 0664 becomes 0444 and then 0644, so the group's bit does not return.
    // Folders skip this step and still succeed.
    mode = (attributes & kAttributeReadOnly) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    if (chmod(mapped->c_str(), mode) != 0) return Fail(FileErrorFromErrno(errno));
  }
  SetLastError(kErrorSuccess);
  return true;
}

bool GetFileInfo(std::string_view path, FileInfo* info) {
  std::optional<std::string> mapped = MapPath(path);
  if (!mapped) return false;
  struct stat st;
  if (stat(mapped->c_str(), &st) != 0) {
    SetLastErrorForPath(mapped->c_str(), errno);
    return false;
  }
  *info = FileInfoOf(st, LastName(*mapped));
  SetLastError(kErrorSuccess);
  return true;
}

bool GetFileInfo(FileHandle file, FileInfo* info) {
  struct stat st;
  if (fstat(file, &st) != 0) return Fail(FileErrorFromErrno(errno));
  *info = FileInfoOf(st, "");
  SetLastError(kErrorSuccess);
  return true;
}

bool SetFileTimes(FileHandle file, const uint64_t* access, const uint64_t* write) {
  timespec times[2];
  // UTIME_OMIT tells futimens to leave that time as it is, whatever the seconds field holds.
  times[0] = access ? TimespecFromFileTime(*access) : timespec{0, UTIME_OMIT};
  times[1] = write ? TimespecFromFileTime(*write) : timespec{0, UTIME_OMIT};
  if (futimens(file, times) != 0) return Fail(FileErrorFromErrno(errno));
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace platform
