// The one mapping between the Windows paths the programs use and Linux paths: drive letters
// through a drive table, COM ports through a serial table, either slash as separator,
// Windows' trimming of names, and a case-insensitive fallback for names written in
// another case than they are stored in. Names are Windows-1252 on the Windows side and
// UTF-8 on disk; the drive and port tables hold Linux paths as they are.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class PathMapper {
 public:
  // drives: letter (upper case) -> Linux folder; serial_ports: port name (upper case, e.g.
  // "COM1") -> Linux device.
  PathMapper(std::map<char, std::string> drives, std::map<std::string, std::string> serial_ports);

  // The Linux path for a Windows path (or a rooted Linux path). Refused forms (UNC names,
  // device names, "X:name", unmapped drives) give nullopt with the last error set.
  std::optional<std::string> Map(std::string_view path) const;

  // As Map, for a program to start: "name.exe" that does not exist resolves to "name".
  std::optional<std::string> MapProgram(std::string_view path) const;

  // The Windows form of a Linux path: "X:\..." under a drive's folder, else the rooted
  // backslash form. A relative path is taken from the current folder.
  std::string ToWindows(std::string_view linux_path) const;

  // The drive table: letter (upper case) -> Linux folder.
  const std::map<char, std::string>& drives() const { return drives_; }

 private:
  std::optional<std::string> MapSerialPort(std::string_view name) const;

  std::map<char, std::string> drives_;
  std::map<std::string, std::string> serial_ports_;
};

// True for the names Windows reserves for devices (CON, PRN, AUX, NUL, COM1-9, LPT1-9),
// with or without an extension, trailing blanks and dots ignored.
bool IsDeviceName(std::string_view name);

// True when a name holds a character Windows never allows in one: < > : " | ? * or a
// control character.
bool HasInvalidNameCharacter(std::string_view name);

// A name as Windows stores it: trailing blanks and dots dropped ("." and ".." stay).
std::string_view TrimName(std::string_view name);

}  // namespace platform
