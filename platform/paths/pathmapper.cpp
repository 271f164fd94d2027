// Mapping Windows paths to Linux paths and back.
#include "platform/paths/pathmapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/paths/caselessname.h"

namespace platform {

namespace {
// Translates Windows paths to Linux paths and back, using a table of drive folders and one of
// serial ports. Map first settles device names and network forms, then picks a root, cleans the
// remaining components and lets Resolve find their stored case on disk. MapProgram builds on Map
// for programs stored without their .exe ending, and ToWindows looks for the drive folder that
// contains a path. The lookups rely on the constructor keeping drive letters in capitals. When Map
// refuses a path it sets the last error.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Only ASCII letters change; other bytes pass through whatever the locale.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// lstat does not follow a final link, so a link counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> Refuse(uint32_t error) {
  SetLastError(error);
  return std::nullopt;
}

// A port name missing from the serial table is a port that is not there; other device
// names are not files.
std::optional<std::string> RefuseDevice(std::string_view name) {
  std::string upper = Upper(name);
  return Refuse(upper.starts_with("COM") ? kErrorFileNotFound : kErrorInvalidName);
}

// The components of a path after its root: trimmed, "." dropped, ".." taken back lexically
// (never above the root of a rooted path, as Windows does). nullopt for a bad name.
std::optional<std::vector<std::string>> SplitComponents(std::string_view rest, bool rooted) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view raw = rest.substr(start, end - start);
    start = end + 1;
    if (raw.empty()) continue;
    std::string_view name = TrimName(raw);
    if (name.empty() || IsDeviceName(name) || HasInvalidNameCharacter(name)) return std::nullopt;
    if (name == ".") continue;
    if (name == "..") {
      // A kept ".." must not be cancelled by the next one. Unrooted, "a/../../b" gives ../b;
      // rooted, the extra ".." is dropped and b remains.
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.emplace_back("..");
      continue;
    }
    parts.push_back(Cp1252ToUtf8(name));
  }
  return parts;
}

std::string Join(const std::string& folder, const std::string& name) {
  // An empty folder keeps the path relative, and the root must not yield a double slash.
  if (folder.empty()) return name;
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

// Joins the components to the root, taking each one's stored spelling when the exact name
// is missing but one differing only in case exists.
std::string Resolve(const std::string& root, const std::vector<std::string>& parts) {
  std::string exact = root;
  for (const std::string& part : parts) exact = Join(exact, part);
  // A relative path that cancels itself out, such as "a/..", means the current folder.
  if (exact.empty()) return ".";
  // The common case: the exact spelling exists, and no folder needs listing.
  if (parts.empty() || Exists(exact)) return exact;

  std::string path = root;
  bool folder_exists = true;
  for (const std::string& part : parts) {
    std::string candidate = Join(path, part);
    // After the first component without a match, folder_exists stays false and the rest is added
    // as given without touching the disk, so a path still to be created can be mapped.
    if (folder_exists && !Exists(candidate)) {
      std::optional<std::string> stored;
      int dirfd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dirfd >= 0) {
        stored = FindNameIgnoringCase(dirfd, part);
        close(dirfd);
      }
      if (stored)
        candidate = Join(path, *stored);
      else
        folder_exists = false;
    }
    path = candidate;
  }
  return path;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool EndsWithExe(std::string_view path) {
  return path.size() > 4 && Upper(path.substr(path.size() - 4)) == ".EXE";
}
}  // namespace

bool HasInvalidNameCharacter(std::string_view name) {
  // The bytes must be unsigned: as signed characters, those above 127 would be negative and count
  // as below 32.
  for (unsigned char c : name)
    if (c < 32 || std::string_view("<>:\"|?*").find(char(c)) != std::string_view::npos) return true;
  return false;
}

std::string_view TrimName(std::string_view name) {
  // Stripping the dots would leave nothing of these two, which callers need to recognise.
  if (name == "." || name == "..") return name;
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
  return name;
}

bool IsDeviceName(std::string_view name) {
  name = TrimName(name);
  // An extension does not hide a device: "nul.txt" gives NUL, and "con .log" gives CON once the
  // space is stripped.
  std::string base = Upper(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  // COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10 do not.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
         base[3] <= '9';
}

// The serial port names are stored as given but looked up in capitals, so they must be passed in
// capitals.
PathMapper::PathMapper(std::map<char, std::string> drives, std::map<std::string, std::string> serial_ports)
    : serial_ports_(std::move(serial_ports)) {
  for (auto& [letter, folder] : drives) drives_[UpperAscii(letter)] = WithoutTrailingSlashes(folder);
}

std::optional<std::string> PathMapper::MapSerialPort(std::string_view name) const {
  // One trailing colon is allowed, so "com1:" finds COM1.
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  auto port = serial_ports_.find(Upper(TrimName(name)));
  if (port == serial_ports_.end()) return std::nullopt;
  return port->second;
}

std::optional<std::string> PathMapper::Map(std::string_view path) const {
  if (path.empty()) return Refuse(kErrorPathNotFound);
  bool has_separator = false;
  for (char c : path) has_separator |= IsSeparator(c);

  // The port table is asked first, because COM1 also passes as a device name. Names with a folder
  // in front skip this, and SplitComponents refuses a device among them.
  if (!has_separator) {
    if (auto device = MapSerialPort(path)) return device;
    if (IsDeviceName(path)) return RefuseDevice(path);
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // "\\.\COM1" names a port; any other "\\..." is a network or device path.
    std::string_view rest = path.substr(2);
    if (rest.size() > 2 && rest[0] == '.' && IsSeparator(rest[1]) &&
        rest.substr(2).find_first_of("\\/") == std::string_view::npos) {
      if (auto device = MapSerialPort(rest.substr(2))) return device;
      return RefuseDevice(rest.substr(2));
    }
    // "\\?\x" gives an invalid name, "\\server\share" a bad network path.
    return Refuse(rest.starts_with('.') || rest.starts_with('?') ? kErrorInvalidName : kErrorBadNetpath);
  }

  std::string root;
  std::string_view rest = path;
  bool rooted = true;
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
    // "C:" and "C:name" would depend on a current folder for the drive, so they are refused.
    if (path.size() == 2 || !IsSeparator(path[2])) return Refuse(kErrorInvalidName);
    auto drive = drives_.find(UpperAscii(path[0]));
    if (drive == drives_.end()) return Refuse(kErrorPathNotFound);
    root = drive->second;
    rest = path.substr(3);
  } else if (IsSeparator(path[0])) {
    // A single leading separator means the Linux root and not a drive. It stays in rest, where it
    // gives an empty piece that is skipped.
    root = "/";
  } else {
    rooted = false;
  }

  std::optional<std::vector<std::string>> parts = SplitComponents(rest, rooted);
  if (!parts) return Refuse(kErrorInvalidName);
  return Resolve(root, *parts);
}

std::optional<std::string> PathMapper::MapProgram(std::string_view path) const {
  std::optional<std::string> mapped = Map(path);
  // The name asked for wins when it exists. Otherwise "tool.exe" is tried as tool, and if that is
  // missing too, the path with the ending is returned.
  if (!mapped || Exists(*mapped) || !EndsWithExe(path)) return mapped;
  std::optional<std::string> bare = Map(path.substr(0, path.size() - 4));
  if (bare && Exists(*bare)) return bare;
  return mapped;
}

std::string PathMapper::ToWindows(std::string_view linux_path) const {
  std::string path(linux_path);
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    // When getcwd fails, the root stands in for the current folder.
    std::string folder = getcwd(cwd, sizeof cwd) ? cwd : "/";
    path = path.empty() || path == "." ? folder : Join(folder, path);
  }
  const std::string* best_root = nullptr;
  char best_letter = 0;
  for (const auto& [letter, root] : drives_) {
    // The slash check keeps a drive at /data from claiming /database.
    bool under = path == root || (path.starts_with(root) && path[root.size()] == '/');
    // The deepest folder wins: with C at /data and D at /data/d, /data/d/x becomes D:\x.
    if (under && (!best_root || root.size() > best_root->size())) {
      best_root = &root;
      best_letter = letter;
    }
  }
  std::string windows;
  if (best_root) {
    windows = std::string(1, best_letter) + ":\\";
    // The extra 1 drops the slash after the root. For the drive folder itself that would pass the
    // end and make substr throw, so it is capped, giving just "C:\".
    path = path.substr(std::min(path.size(), best_root->size() + 1));
  }
  // A path under no drive keeps its leading slash as a backslash, "\etc\hosts", which Map takes
  // from the Linux root again.
  for (char c : Utf8ToCp1252(path)) windows += c == '/' ? '\\' : c;
  return windows;
}

}  // namespace platform
