// The process's path mapper, set up from the settings file and the environment, and the
// calls the rest of the layer maps its paths through.
//
// Settings: entries "NAME=value", one per line in $XDG_CONFIG_HOME/tarvo/paths.conf
// (~/.config/tarvo/paths.conf; '#' starts a comment), then ';'-separated in $TARVO_DRIVES
// and $TARVO_SERIAL_PORTS, later entries winning. A NAME of one letter (or letter and
// colon) is a drive, "C=/srv/tarvo/c"; any other NAME a serial port, "COM1=/dev/ttyUSB0".
// Drive C: defaults to $XDG_DATA_HOME/tarvo/c (~/.local/share/tarvo/c), made when missing.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/paths/pathmapper.h"

namespace platform {

// The mapper of this process, built on first use.
const PathMapper& ProcessPathMapper();

// ProcessPathMapper().Map / MapProgram / ToWindows.
std::optional<std::string> MapPath(std::string_view path);
std::optional<std::string> MapProgramPath(std::string_view path);
std::string WindowsPath(std::string_view linux_path);

// The "NAME=value" entries of settings text, one per `separator`: blanks around names and
// values trimmed, '#' starting a comment, entries without a name or a value left out.
std::vector<std::pair<std::string, std::string>> SettingEntries(std::string_view text, char separator);

// Builds a mapper from settings text as described above (for the file: separator '\n';
// for the environment: ';'), C: defaulting to default_c.
PathMapper MapperFromSettings(std::string_view file_text, std::string_view environment_text,
                              const std::string& default_c);

}  // namespace platform
