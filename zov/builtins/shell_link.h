// Shortcut files in the shell-link (.lnk) format: the target by its local path, with the
// description, working folder, arguments, show command and icon location a shortcut gives
// the program it starts. Texts are cp1252; the file holds them as UTF-16.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct ShellLink {
  std::string target;  // Windows form
  std::string description;
  std::string working_folder;
  std::string arguments;
  int32_t show_command = 1;
  std::string icon_file;  // empty: the shortcut sets no icon
  int32_t icon_index = 0;
};

// The bytes of the shortcut file. The target's attributes, size and times go in when the
// target exists.
std::string ShellLinkBytes(const ShellLink& link);

// Writes the shortcut file at the Windows path, replacing one of that name; false with the
// last error set when it cannot be written.
bool WriteShellLink(const ShellLink& link, std::string_view path);
