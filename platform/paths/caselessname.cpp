// Case-insensitive lookup of a name in a folder.
#include "platform/paths/caselessname.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/base/cp1252.h"

namespace platform {

// Compares names byte by byte after converting both to Windows-1252 and lowering them, and
// searches a folder's entries with that comparison.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  std::string a_windows = Utf8ToCp1252(a), b_windows = Utf8ToCp1252(b);
  if (a_windows.size() != b_windows.size()) return false;
  for (size_t i = 0; i < a_windows.size(); ++i)
    if (Cp1252Lower(uint8_t(a_windows[i])) != Cp1252Lower(uint8_t(b_windows[i]))) return false;
  return true;
}

std::optional<std::string> FindNameIgnoringCase(int dirfd, std::string_view name) {
  // closedir also closes the descriptor given to fdopendir, so a fresh one is opened and the
  // caller's dirfd stays open.
  int listing_fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return std::nullopt;
  DIR* dir = fdopendir(listing_fd);
  if (!dir) {
    close(listing_fd);
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    std::string_view stored = entry->d_name;
    // If README and Readme both match, README is kept, as E sorts before e.
    if (SameNameIgnoringCase(stored, name) && (!found || stored < *found)) found = std::string(stored);
  }
  closedir(dir);
  return found;
}

}  // namespace platform
