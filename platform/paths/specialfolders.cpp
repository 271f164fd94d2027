// Special folders on Linux. The user folders come from $XDG_CONFIG_HOME/user-dirs.dirs (as
// xdg-user-dirs writes it), else their usual names in the home folder; application data of
// the suite lives below $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_CACHE_HOME; the Windows
// and program folders lie on drive C:.
#include "platform/paths/specialfolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"

namespace platform {

namespace {

// Says how FolderOf reads a row's name: below a base folder, as a key in user-dirs.dirs, as a
// whole Linux path (kMachine) or as a Windows path (kDriveC).
enum class Base { kHome, kUserDir, kConfig, kData, kCache, kMachine, kDriveC };

struct SpecialFolder {
  int32_t csidl;
  Base base;
  const char* name;  // below the base; for kUserDir the XDG name, then the usual folder
  const char* fallback;
};

// SpecialFolderPath takes the first row with a matching id. A kUserDir row needs a fallback,
// because FolderOf appends it to the home folder without a test; the other rows leave it null.
constexpr SpecialFolder kFolders[] = {
    {kCsidlDesktop, Base::kUserDir, "XDG_DESKTOP_DIR", "Desktop"},
    {kCsidlDesktopDirectory, Base::kUserDir, "XDG_DESKTOP_DIR", "Desktop"},
    {kCsidlPersonal, Base::kUserDir, "XDG_DOCUMENTS_DIR", "Documents"},
    {kCsidlMyMusic, Base::kUserDir, "XDG_MUSIC_DIR", "Music"},
    {kCsidlMyVideo, Base::kUserDir, "XDG_VIDEOS_DIR", "Videos"},
    {kCsidlMyPictures, Base::kUserDir, "XDG_PICTURES_DIR", "Pictures"},
    {kCsidlTemplates, Base::kUserDir, "XDG_TEMPLATES_DIR", "Templates"},
    {kCsidlCommonDocuments, Base::kUserDir, "XDG_PUBLICSHARE_DIR", "Public"},
    {kCsidlProfile, Base::kHome, "", nullptr},
    {kCsidlStartup, Base::kConfig, "autostart", nullptr},
    {kCsidlPrograms, Base::kData, "applications", nullptr},
    {kCsidlStartMenu, Base::kData, "applications", nullptr},
    {kCsidlFonts, Base::kData, "fonts", nullptr},
    {kCsidlAppData, Base::kConfig, "tarvo/appdata", nullptr},
    {kCsidlLocalAppData, Base::kData, "tarvo/localappdata", nullptr},
    {kCsidlCdBurnArea, Base::kData, "tarvo/localappdata/CD Burning", nullptr},
    {kCsidlFavorites, Base::kData, "tarvo/favorites", nullptr},
    {kCsidlRecent, Base::kData, "tarvo/recent", nullptr},
    {kCsidlSendTo, Base::kData, "tarvo/sendto", nullptr},
    {kCsidlCookies, Base::kData, "tarvo/cookies", nullptr},
    {kCsidlHistory, Base::kData, "tarvo/history", nullptr},
    {kCsidlInternetCache, Base::kCache, "tarvo/internetcache", nullptr},
    {kCsidlCommonAppData, Base::kMachine, "/var/lib/tarvo/commonappdata", nullptr},
    {kCsidlWindows, Base::kDriveC, "C:\\Windows", nullptr},
    {kCsidlSystem, Base::kDriveC, "C:\\Windows\\System32", nullptr},
    {kCsidlProgramFiles, Base::kDriveC, "C:\\Program Files", nullptr},
};

std::string Home() {
  const char* home = getenv("HOME");
  return home && *home ? home : "/tmp";
}

// A value that is not an absolute path is ignored, as the XDG rules ask, and the fallback below
// the home folder is used.
std::string XdgBase(const char* variable, const char* fallback) {
  const char* value = getenv(variable);
  return value && *value == '/' ? value : Home() + "/" + fallback;
}

// The folder user-dirs.dirs gives for name ("$HOME/Desktop" style, quoted), or nullopt.
std::optional<std::string> UserDir(const char* name) {
  std::ifstream in(XdgBase("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  // With '=' and the opening quote in the prefix, a key matches only as a whole, and comment lines
  // fall out by themselves.
  std::string line, prefix = std::string(name) + "=\"";
  while (std::getline(in, line)) {
    // The line must be longer than the prefix, or the opening quote could pass for the closing
    // one.
    if (line.size() <= prefix.size() || line.compare(0, prefix.size(), prefix) != 0 || line.back() != '"') continue;
    // For XDG_MUSIC_DIR="$HOME/Music" the value is $HOME/Music, and dropping its first five
    // characters gives the home folder plus "/Music". A value that is neither of this form nor
    // absolute is passed over and the search goes on.
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (value.compare(0, 5, "$HOME") == 0) return Home() + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return std::nullopt;
}

std::optional<std::string> FolderOf(const SpecialFolder& folder) {
  switch (folder.base) {
    case Base::kHome: return Home();
    case Base::kUserDir: return UserDir(folder.name).value_or(Home() + "/" + folder.fallback);
    case Base::kConfig: return XdgBase("XDG_CONFIG_HOME", ".config") + "/" + folder.name;
    case Base::kData: return XdgBase("XDG_DATA_HOME", ".local/share") + "/" + folder.name;
    case Base::kCache: return XdgBase("XDG_CACHE_HOME", ".cache") + "/" + folder.name;
    case Base::kMachine: return std::string(folder.name);
    // These rows go through the drive table, so they follow a C: set to another folder.
    case Base::kDriveC: return MapPath(folder.name);
  }
  return std::nullopt;
}

// Only the last mkdir decides the result. The ones for the parents may fail because the folder
// exists, and a parent that could not be made shows up as a failure of the last. Mode 0700 keeps
// new folders private to the user.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  SetLastFileError(errno);
  return false;
}

}  // namespace

std::optional<std::string> SpecialFolderPath(int32_t csidl, bool create) {
  for (const SpecialFolder& folder : kFolders) {
    // The mask drops the flag bits: 0x801A becomes 0x1A, kCsidlAppData. The create flag inside the
    // id therefore has no effect here; only the create argument makes folders.
    if (folder.csidl != (csidl & 0xFF)) continue;
    std::optional<std::string> path = FolderOf(folder);
    // The last error is left as MapPath or MakeFolders set it.
    if (!path || (create && !MakeFolders(*path))) return std::nullopt;
    // Clears an error left by an earlier call, so success is also visible in the last error.
    SetLastError(kErrorSuccess);
    return path;
  }
  SetLastError(kErrorInvalidParameter);
  return std::nullopt;
}

}  // namespace platform
