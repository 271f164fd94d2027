// The form cache on disk.
#include "tarvowin/qfm/formcache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files/file.h"
#include "platform/files/fileinfo.h"
#include "platform/paths/beneath.h"
#include "platform/paths/paths.h"
#include "platform/processes/thisprocess.h"
#include "tarvowin/qfm/systemhelpers.h"

namespace {

// Finds, reads and stores copies of form files beneath one folder. CachePath turns a name into the
// path that the reading and storing functions take, so it comes first and decides whether a file
// is cached at all. Failures are not reported as errors: a read gives nothing and a store just
// leaves no new copy.
constexpr char kCacheFolder[] = "QfmCache";
// The cache path, "QfmCache\" and the name, holds at most 127 characters.
constexpr size_t kCachePathLimit = 127;

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    // A call interrupted by a signal is repeated, and a partial write continues after the bytes
    // already written. A result of 0 counts as failure, so the loop cannot spin.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// Makes the folders between QfmCache and the copy that do not exist yet.
bool MakeFolders(const std::string& cacheFolder, const std::string& path) {
  // The search starts behind the slash that follows the cache folder, so that folder itself is
  // never made here. The path must begin with cacheFolder.
  for (size_t slash = path.find('/', cacheFolder.size() + 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> CachePath(const std::string& name) {
  uint32_t attributes = platform::GetFileAttributes(kCacheFolder);
  if (attributes == platform::kInvalidFileAttributes || (attributes & platform::kAttributeDirectory) == 0)
    return std::nullopt;
  // The prefix takes 9 characters, which leaves 118 for the name.
  if (sizeof "QfmCache\\" - 1 + name.size() > kCachePathLimit) return std::nullopt;
  return platform::ResolveBeneath(kCacheFolder, name);
}

std::optional<std::string> ReadCachedCopy(const std::string& path) {
  platform::FileHandle file =
      platform::OpenFile(path, platform::kGenericRead, platform::kShareRead, platform::kOpenExisting);
  if (file == platform::kInvalidFile) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  uint32_t done = 0;
  bool ok = true;
  while ((ok = platform::ReadFile(file, buffer, sizeof buffer, &done)) && done > 0) bytes.append(buffer, done);
  platform::CloseFile(file);
  // A read error discards what was already gathered, so a partial file is never returned as a
  // copy.
  if (!ok) return std::nullopt;
  return bytes;
}

void KeepCachedCopy(const std::string& path, const std::string& bytes, uint64_t serverTime) {
  std::optional<std::string> cacheFolder = platform::MapPath(kCacheFolder);
  if (!cacheFolder || !MakeFolders(*cacheFolder, path)) return;
  // The process number keeps two clients that store the same form from writing into one temporary
  // file. It lies beside the target, so the rename stays within one folder.
  const std::string temporary = path + ".~" + std::to_string(platform::ProcessId());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  bool written = WriteAll(fd, bytes);
  // close stands first so that it runs even after a failed write, and its own failure also counts
  // against the copy.
  written = close(fd) == 0 && written;
  // The time is set before the rename, so the copy does not appear under its final name with the
  // wrong time.
  if (written) FileSetTime(temporary.c_str(), serverTime);
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}
