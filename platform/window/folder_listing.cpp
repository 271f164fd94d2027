// Paths in Windows form and folder listings for the file and folder dialogs.
#include "platform/window/folder_listing.h"

#include <algorithm>

#include "platform/base/cp1252.h"
#include "platform/files/fileinfo.h"
#include "platform/files/fileops.h"
#include "platform/files/filesearch.h"
#include "platform/files/wildcard.h"

namespace platform {

namespace {

// Handles paths as text and turns a folder's contents into the lines the dialogs show. A leading
// slash of either kind or a colon in second place makes a name absolute, and JoinPath relies on
// that to decide whether the folder is put in front. FolderListing wraps folder names in brackets;
// IsFolderLine and FolderOfLine undo this, so the three must agree on the format.
bool IsAbsolute(const std::string& name) {
  return (!name.empty() && (name[0] == '\\' || name[0] == '/')) || (name.size() >= 2 && name[1] == ':');
}

bool MatchesAny(const std::string& patterns, const std::string& name) {
  // For "*.txt;*.csv" the parts start at 0 and 6; the next start, 12, lies past the length of 11
  // and ends the loop. Blank parts are skipped and match nothing.
  for (size_t at = 0; at <= patterns.size();) {
    size_t end = std::min(patterns.find(';', at), patterns.size());
    std::string pattern = TrimBlanks(patterns.substr(at, end - at));
    if (!pattern.empty() && MatchesWildcard(pattern, name)) return true;
    at = end + 1;
  }
  return false;
}

bool LessCaseless(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return Cp1252Lower(static_cast<uint8_t>(x)) < Cp1252Lower(static_cast<uint8_t>(y));
  });
}

}  // namespace

std::string TrimBlanks(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (IsAbsolute(name) || folder.empty()) return name;
  return folder.back() == '\\' || folder.back() == '/' ? folder + name : folder + "\\" + name;
}

std::string FullFolder(const std::string& folder) {
  std::string full = JoinPath(GetCurrentDirectory(), folder);
  std::replace(full.begin(), full.end(), '/', '\\');
  return full;
}

std::string ParentFolder(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return path;
  // Keeps the separator of a root: "C:\Temp" is cut at 2 and gives "C:\", while "C:\Temp\Logs"
  // gives "C:\Temp". "C:\" gives itself, which callers can use to detect the top.
  if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

bool IsFolder(const std::string& path) {
  uint32_t attributes = GetFileAttributes(path);
  return attributes != kInvalidFileAttributes && (attributes & kAttributeDirectory);
}

bool PathExists(const std::string& path) { return GetFileAttributes(path) != kInvalidFileAttributes; }

std::vector<std::string> FolderListing(const std::string& folder, const std::string& patterns, bool withUp) {
  std::vector<std::string> folders, files;
  FindData data;
  auto search = FileSearch::Start(JoinPath(folder, "*"), &data);
  // A search that cannot start yields no entries, so the result is then empty or just the up line.
  for (bool more = search != nullptr; more; more = search->Next(&data)) {
    if (data.name == "." || data.name == ".." || (data.info.attributes & kAttributeHidden)) continue;
    if (data.info.attributes & kAttributeDirectory) folders.push_back(data.name);
    else if (MatchesAny(patterns, data.name)) files.push_back(data.name);
  }
  std::sort(folders.begin(), folders.end(), LessCaseless);
  std::sort(files.begin(), files.end(), LessCaseless);
  std::vector<std::string> lines;
  if (withUp) lines.push_back(kUpLine);
  for (const std::string& f : folders) lines.push_back("[" + f + "]");
  lines.insert(lines.end(), files.begin(), files.end());
  return lines;
}

bool IsFolderLine(const std::string& line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }


// Needs a line that passed IsFolderLine, as a shorter one would make the length wrap. "[Temp]" has
// 6 characters, of which 4 from position 1 are taken.
std::string FolderOfLine(const std::string& line) { return line.substr(1, line.size() - 2); }

}  // namespace platform
