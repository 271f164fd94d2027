// The desktop folder of the session.
#include "platform/base/desktopfolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {
std::string ChooseDesktopFolder() {
  if (const char* desktop = std::getenv("TARVO_DESKTOP"); desktop && *desktop) return desktop;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/tarvo";
  return "/tmp/tarvo-" + std::to_string(getuid());
}

// mkdir -p with mode 0700 for the folders it makes.
void MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  mkdir(path.c_str(), 0700);
}
}  // namespace

std::string DesktopFolder() {
  std::string folder = ChooseDesktopFolder();
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) MakeFolders(folder);
  return folder;
}

}  // namespace platform
