// ShellOpen and ShellExecuteOpen: which targets may be opened, and starting xdg-open with one.
#include "platform/processes/shell_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"
#include "platform/processes/commandline.h"
#include "platform/processes/process.h"

namespace platform {

namespace {

constexpr const char* kOpenedSchemes[] = {"http://", "https://", "mailto:"};

// How long ShellExecuteOpen waits for xdg-open's verdict. On most desktops it hands the
// target to a running service and ends at once; without one it runs the viewer itself
// until the user closes it, and a handler still running by then has the target.
constexpr int32_t kVerdictWaitMs = 2000;
// xdg-open's exit status when the file does not exist.
constexpr uint32_t kXdgFileMissing = 2;

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 32 || c == 127) return true;
  }
  return false;
}

bool StartsWithCaseless(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= text.size() || Cp1252Lower(static_cast<uint8_t>(text[i])) != static_cast<uint8_t>(prefix[i])) return false;
  }
  return true;
}

bool IsOpenedAddress(const std::string& target) {
  for (const char* scheme : kOpenedSchemes) {
    if (StartsWithCaseless(target, scheme) && target.size() > std::char_traits<char>::length(scheme)) return true;
  }
  return false;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string CurrentFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// The Linux folder relative targets are taken from; nullopt (last error 3) when it is not one.
std::optional<std::string> BaseFolder(const std::string& folder) {
  if (folder.empty()) return CurrentFolder();
  std::optional<std::string> path = MapPath(folder);
  struct stat info;
  if (!path || stat(path->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    SetLastError(kErrorPathNotFound);
    return std::nullopt;
  }
  return path;
}

// The absolute Linux path of a file that may be opened; nullopt with the last error set
// otherwise. Absolute, so that no name reads as one of xdg-open's options.
std::optional<std::string> OpenableFile(const std::string& target, const std::string& base) {
  std::optional<std::string> path = MapPath(target);
  if (path && !path->starts_with('/')) path = base + "/" + *path;
  struct stat info;
  if (!path || stat(path->c_str(), &info) != 0) {
    SetLastError(kErrorFileNotFound);
    return std::nullopt;
  }
  bool executable = (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  if (!S_ISREG(info.st_mode) || executable || EndsWith(*path, ".desktop")) {
    SetLastError(kErrorAccessDenied);
    return std::nullopt;
  }
  return path;
}

// What xdg-open is given for target: the address itself or the file's path. nullopt with
// the last error set (5 refused, 2 no such file, 3 no such folder).
std::optional<std::string> OpenerArgument(const std::string& target, const std::string& base) {
  if (target.empty() || HasControlCharacter(target)) {
    SetLastError(kErrorAccessDenied);
    return std::nullopt;
  }
  if (IsOpenedAddress(target)) return target;
  return OpenableFile(target, base);
}

// xdg-open started on the argument in folder; null (last error 2) when PATH has none.
std::unique_ptr<Process> StartOpener(const std::string& argument, const std::string& folder) {
  std::optional<std::string> opener = FindOnPath("xdg-open");
  if (!opener) return nullptr;
  ProcessStart start;
  start.command_line = JoinCommandLine({*opener, argument});
  start.folder = folder;
  return Process::Start(start);
}

}  // namespace

bool ShellOpen(const std::string& target) {
  std::optional<std::string> argument = OpenerArgument(target, CurrentFolder());
  return argument && StartOpener(*argument, "") != nullptr;
}

int32_t ShellExecuteOpen(const std::string& target, const std::string& folder) {
  std::optional<std::string> base = BaseFolder(folder);
  std::optional<std::string> argument = base ? OpenerArgument(target, *base) : std::nullopt;
  if (!argument) return static_cast<int32_t>(GetLastError());
  std::unique_ptr<Process> opener = StartOpener(*argument, *base);
  if (!opener) return kShellNoAssociation;
  if (!opener->Wait(kVerdictWaitMs)) return kShellOpened;
  switch (opener->ExitCode()) {
    case 0: return kShellOpened;
    case kXdgFileMissing: return kErrorFileNotFound;
    default: return kShellNoAssociation;
  }
}

}  // namespace platform
