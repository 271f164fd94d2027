// The process-wide path mapper and its settings.
#include "platform/paths/paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {
// Gives a view into the caller's text. A trailing '\r' goes too, so a settings file with Windows
// line ends reads the same as one without.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Assigning through operator[] replaces an entry already there, which is how later entries and
// later calls win.
void AddEntries(std::string_view text, char separator, std::map<char, std::string>& drives,
                std::map<std::string, std::string>& ports) {
  for (auto& [name, value] : SettingEntries(text, separator)) {
    // "d:" becomes "d" here and drive 'D' below, while a longer name such as "com2" is raised to
    // "COM2" and kept as a port.
    if (name.size() == 2 && name[1] == ':') name.pop_back();
    if (name.size() == 1) {
      drives[UpperAscii(name[0])] = value;
    } else {
      for (char& c : name) c = UpperAscii(c);
      ports[name] = value;
    }
  }
}

// The fallback is joined without a separator, so it must start with a slash. An empty variable
// counts as unset.
std::string HomeFolder(const char* xdg_variable, const char* fallback) {
  if (const char* xdg = std::getenv(xdg_variable); xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + fallback;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void MakeFolders(const std::string& path) {
  // The search starts at 1 so that the leading slash does not yield an empty folder name. Results
  // of mkdir are ignored, since folders already there make it fail.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

PathMapper BuildProcessMapper() {
  std::string file_text = ReadWholeFile(HomeFolder("XDG_CONFIG_HOME", "/.config") + "/tarvo/paths.conf");
  std::string environment_text;
  // The added ';' keeps the last entry of one variable apart from the first of the next: "C=/x"
  // and "COM1=/dev/ttyS0" join to "C=/x;COM1=/dev/ttyS0;".
  for (const char* variable : {"TARVO_DRIVES", "TARVO_SERIAL_PORTS"})
    if (const char* value = std::getenv(variable)) environment_text += std::string(value) + ";";
  std::string default_c = HomeFolder("XDG_DATA_HOME", "/.local/share") + "/tarvo/c";
  PathMapper mapper = MapperFromSettings(file_text, environment_text, default_c);
  if (std::optional<std::string> c_root = mapper.Map("C:\\")) MakeFolders(*c_root);
  return mapper;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> SettingEntries(std::string_view text, char separator) {
  std::vector<std::pair<std::string, std::string>> entries;
  while (!text.empty()) {
    size_t end = text.find(separator);
    std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The comment is cut before '=' is looked for, so a commented-out "#C=/x" is no entry. In
    // ';'-separated text a '#' hides only the rest of its own entry.
    entry = Trim(entry.substr(0, entry.find('#')));
    // The first '=' splits the entry, so a value may itself hold one.
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = Trim(entry.substr(0, equals));
    std::string_view value = Trim(entry.substr(equals + 1));
    if (!name.empty() && !value.empty()) entries.emplace_back(name, value);
  }
  return entries;
}

PathMapper MapperFromSettings(std::string_view file_text, std::string_view environment_text,
                              const std::string& default_c) {
  std::map<char, std::string> drives{{'C', default_c}};
  std::map<std::string, std::string> ports;
  AddEntries(file_text, '\n', drives, ports);
  AddEntries(environment_text, ';', drives, ports);
  return PathMapper(std::move(drives), std::move(ports));
}

const PathMapper& ProcessPathMapper() {
  // Built once, even when threads race for the first call. Changes to the file or the environment
  // after that have no effect.
  static const PathMapper mapper = BuildProcessMapper();
  return mapper;
}

std::optional<std::string> MapPath(std::string_view path) { return ProcessPathMapper().Map(path); }
std::optional<std::string> MapProgramPath(std::string_view path) { return ProcessPathMapper().MapProgram(path); }
std::string WindowsPath(std::string_view linux_path) { return ProcessPathMapper().ToWindows(linux_path); }

}  // namespace platform
