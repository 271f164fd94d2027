// Pattern searches over a folder, in the folder's own order.
#include "platform/files/filesearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "platform/files/wildcard.h"
#include "platform/paths/paths.h"

namespace platform {

// Takes over the open directory stream, which the destructor closes.
FileSearch::FileSearch(void* dir, std::string pattern) : dir_(dir), pattern_(std::move(pattern)) {}

FileSearch::~FileSearch() { closedir(static_cast<DIR*>(dir_)); }

std::unique_ptr<FileSearch> FileSearch::Start(std::string_view pattern, FindData* first) {
  size_t slash = pattern.find_last_of("\\/");
  // The separator stays with the folder, so "C:\*.txt" searches "C:\" and not "C:". A pattern
  // without one searches the current folder.
  std::string_view folder = slash == std::string_view::npos ? "." : pattern.substr(0, slash + 1);
  std::string_view name = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  if (name.find(':') != std::string_view::npos) {
    SetLastError(kErrorInvalidName);
    return nullptr;
  }
  std::optional<std::string> mapped = MapPath(folder);
  if (!mapped) return nullptr;
  DIR* dir = opendir(mapped->c_str());
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound : FileErrorFromErrno(errno));
    return nullptr;
  }
  // The object owns the stream from here on, so the failure return below closes it as well.
  std::unique_ptr<FileSearch> search(new FileSearch(dir, std::string(HasWildcard(name) ? name : TrimName(name))));
  if (!search->Next(first)) {
    // Replaces the "no more files" that Next has just set: an empty first search counts as "file
    // not found".
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  return search;
}

bool FileSearch::Next(FindData* data) {
  DIR* dir = static_cast<DIR*>(dir_);
  while (const dirent* entry = readdir(dir)) {
    // Matching and the returned name use Windows-1252, while the stat calls below need the entry's
    // original bytes.
    std::string name = Utf8ToCp1252(entry->d_name);
    if (!MatchesWildcard(pattern_, name)) continue;
    struct stat st;
    // The first call follows a symbolic link; the second describes the link itself when its target
    // is missing. If both fail, for example because the entry was just deleted, it is passed over.
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 &&
        fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    data->name = name;
    data->info = FileInfoOf(st, data->name);
    SetLastError(kErrorSuccess);
    return true;
  }
  SetLastError(kErrorNoMoreFiles);
  return false;
}

}  // namespace platform
