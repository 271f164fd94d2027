// ShellOpen: which targets may be opened, and starting xdg-open with one.
#include "platform/processes/shell_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"
#include "platform/processes/commandline.h"
#include "platform/processes/process.h"

namespace platform {

namespace {

constexpr const char* kOpenedSchemes[] = {"http://", "https://", "mailto:"};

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

// The Linux path of a file that may be opened; nullopt with the last error set otherwise.
std::optional<std::string> OpenableFile(const std::string& target) {
  std::optional<std::string> path = MapPath(target);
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

// xdg-open in the folders of PATH that are absolute (never the current folder).
std::optional<std::string> FindXdgOpen() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;
    std::string candidate = folder + "/xdg-open";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  SetLastError(kErrorFileNotFound);
  return std::nullopt;
}

}  // namespace

bool ShellOpen(const std::string& target) {
  if (target.empty() || HasControlCharacter(target)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  std::string argument = target;
  if (!IsOpenedAddress(target)) {
    std::optional<std::string> file = OpenableFile(target);
    if (!file) return false;
    argument = *file;
  }
  std::optional<std::string> opener = FindXdgOpen();
  if (!opener) return false;
  ProcessStart start;
  start.command_line = JoinCommandLine({*opener, argument});
  return Process::Start(start) != nullptr;
}

}  // namespace platform
