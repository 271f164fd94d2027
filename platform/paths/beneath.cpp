// Opening names from outside input inside a base folder with openat2(RESOLVE_BENEATH).
#include "platform/paths/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/paths/caselessname.h"
#include "platform/paths/paths.h"

namespace platform {

namespace {
// Resolves names from outside input beneath a base folder, to give a path, an open descriptor or a
// new folder. The three public functions start in PrepareBeneath, which checks the name's form,
// opens the base and looks up the stored case of the components; the descriptor it returns is
// theirs to close. Later lookups start from that descriptor through OpenAt2, so the kernel
// enforces the boundary each time. errno is copied before close, which may change it, and then
// turned into the last error.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The trimmed components of an outside name, or nullopt when its form is refused.
std::optional<std::vector<std::string>> CheckedComponents(std::string_view name) {
  // The invalid characters include the colon, so drive prefixes and stream names are refused here
  // as well.
  if (name.empty() || IsSeparator(name[0]) || HasInvalidNameCharacter(name)) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string_view raw = name.substr(start, end - start);
    start = end + 1;
    // Doubled and trailing separators give empty pieces, which are skipped: "a//b/" gives a and b.
    if (raw.empty()) continue;
    std::string_view part = TrimName(raw);
    // Checked after trimming, so disguised forms are caught: ".. " and "..." both trim to nothing
    // and are refused as empty.
    if (part.empty() || part == ".." || IsDeviceName(part)) return std::nullopt;
    if (part != ".") parts.push_back(Cp1252ToUtf8(part));
  }
  // A name such as "./." would mean the base folder itself.
  if (parts.empty()) return std::nullopt;
  return parts;
}

int OpenAt2(int dirfd, const std::string& path, int flags, mode_t mode) {
  open_how how{};
  how.flags = uint64_t(flags | O_CLOEXEC);
  // openat2 fails with EINVAL when a mode comes without a creating flag, where open would ignore
  // it.
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  // An escape from dirfd fails with EXDEV, which ErrorOfBeneathOpen turns into access denied.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return int(syscall(SYS_openat2, dirfd, path.c_str(), &how, sizeof how));
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The relative path of the components in their stored case, looked up beneath basefd.
// folder_missing tells whether a folder on the way does not exist.
std::string StoredRelativePath(int basefd, const std::vector<std::string>& parts, bool& folder_missing) {
  std::string path;
  folder_missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string candidate = Join(path, parts[i]);
    int probe = OpenAt2(basefd, candidate, O_PATH, 0);
    if (probe >= 0) {
      close(probe);
    } else if (errno == ENOENT) {
      // Only a missing name is searched for by case. After any other error the spelling is kept,
      // and the caller's own open meets the error again.
      int dirfd = path.empty() ? OpenAt2(basefd, ".", O_RDONLY | O_DIRECTORY, 0)
                               : OpenAt2(basefd, path, O_RDONLY | O_DIRECTORY, 0);
      std::optional<std::string> stored;
      if (dirfd >= 0) {
        stored = FindNameIgnoringCase(dirfd, parts[i]);
        close(dirfd);
      }
      if (stored) {
        candidate = Join(path, *stored);
      } else {
        // With a/b/c and no match for b, the folder counts as missing and the rest is added as
        // given. When only c has no match, folder_missing stays false.
        folder_missing = i + 1 < parts.size();
        for (size_t rest = i + 1; rest < parts.size(); ++rest) candidate = Join(candidate, parts[rest]);
        return candidate;
      }
    }
    path = candidate;
  }
  return path;
}

uint32_t ErrorOfBeneathOpen(int err, bool folder_missing) {
  if (err == EXDEV) return kErrorAccessDenied;
  if (err == ENOENT) return folder_missing ? kErrorPathNotFound : kErrorFileNotFound;
  if (err == ENOSYS) return kErrorNotSupported;
  return FileErrorFromErrno(err);
}

// Opens the base folder and resolves name beneath it; -1 with the last error set on failure.
int PrepareBeneath(std::string_view base, std::string_view name, std::string& relative, bool& folder_missing) {
  std::optional<std::vector<std::string>> parts = CheckedComponents(name);
  if (!parts) {
    SetLastError(kErrorInvalidName);
    return -1;
  }
  std::optional<std::string> base_path = MapPath(base);
  if (!base_path) return -1;
  // The base is opened in the ordinary way, so links on its own path are followed; only the name
  // beneath it is confined.
  int basefd = open(base_path->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (basefd < 0) {
    SetLastError(errno == ENOENT ? kErrorPathNotFound : FileErrorFromErrno(errno));
    return -1;
  }
  relative = StoredRelativePath(basefd, *parts, folder_missing);
  return basefd;
}
}  // namespace

std::optional<std::string> ResolveBeneath(std::string_view base, std::string_view name) {
  std::string relative;
  bool folder_missing = false;
  int basefd = PrepareBeneath(base, name, relative, folder_missing);
  if (basefd < 0) return std::nullopt;
  // Check the part that exists: the name itself, or else its folder.
  std::string existing = relative;
  int probe = OpenAt2(basefd, existing, O_PATH, 0);
  // A missing last component is allowed, so a file yet to be created can be resolved. Its folder
  // is probed instead: a/b for a/b/new, the base itself for new.
  if (probe < 0 && errno == ENOENT && !folder_missing) {
    size_t slash = relative.rfind('/');
    existing = slash == std::string::npos ? "." : relative.substr(0, slash);
    probe = OpenAt2(basefd, existing, O_PATH, 0);
  }
  int err = errno;
  close(basefd);
  if (probe >= 0) {
    // A missing folder is no error here either; the path still comes back.
    close(probe);
  } else if (err != ENOENT) {
    SetLastError(ErrorOfBeneathOpen(err, folder_missing));
    return std::nullopt;
  }
  SetLastError(kErrorSuccess);
  return *MapPath(base) + "/" + relative;
}

int OpenBeneath(std::string_view base, std::string_view name, int flags, mode_t mode) {
  std::string relative;
  bool folder_missing = false;
  int basefd = PrepareBeneath(base, name, relative, folder_missing);
  if (basefd < 0) return -1;
  // The kernel resolves the whole path again, so a link put in place since the case lookup cannot
  // lead out.
  int fd = OpenAt2(basefd, relative, flags, mode);
  int err = errno;
  close(basefd);
  SetLastError(fd >= 0 ? kErrorSuccess : ErrorOfBeneathOpen(err, folder_missing));
  return fd;
}

bool MakeFolderBeneath(std::string_view base, std::string_view name) {
  std::string relative;
  bool folder_missing = false;
  int basefd = PrepareBeneath(base, name, relative, folder_missing);
  if (basefd < 0) return false;
  int err = 0;
  size_t end = 0;
  // Takes one more component each round: for a/b/c, end becomes 1, 3 and npos, which makes a, a/b
  // and a/b/c.
  while (err == 0 && end != std::string::npos) {
    end = relative.find('/', end + 1);
    std::string folder = relative.substr(0, end);
    size_t slash = folder.rfind('/');
    int parentfd = slash == std::string::npos ? OpenAt2(basefd, ".", O_PATH | O_DIRECTORY, 0)
                                              : OpenAt2(basefd, folder.substr(0, slash), O_PATH | O_DIRECTORY, 0);
    if (parentfd < 0) {
      err = errno;
      break;
    }
    std::string leaf = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // The leaf holds no separator, so it is made directly in the parent just resolved. EEXIST
    // passes for now, even if a file or link has the name.
    if (mkdirat(parentfd, leaf.c_str(), 0777) != 0 && errno != EEXIST) err = errno;
    close(parentfd);
  }
  // What stands at the end must be a folder reached beneath base.
  if (err == 0) {
    // O_DIRECTORY fails on a file, and a link leading out fails with EXDEV.
    int made = OpenAt2(basefd, relative, O_PATH | O_DIRECTORY, 0);
    if (made < 0) err = errno;
    if (made >= 0) close(made);
  }
  close(basefd);
  SetLastError(err == 0 ? kErrorSuccess : ErrorOfBeneathOpen(err, false));
  return err == 0;
}

}  // namespace platform
