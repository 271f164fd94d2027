// Settings read from environment variables, one table row per variable.
#include "Selvok/settings.h"

#include <cstdlib>
#include <iterator>

namespace {

// Each table row ties a variable to its range and to a function that stores the value in Settings.
// ReadSettings starts from the defaults, takes the bind address as plain text and passes each
// numeric variable that is set through ReadWholeNumber before the row's store. The range check
// must come first, since the casts in the rows rely on it: 65535 is the most a uint16_t holds. The
// first bad value ends the walk.
struct SettingRow {
  const char* variable;
  int64_t lowest;
  int64_t highest;
  void (*store)(Settings&, int64_t);
};

const SettingRow kRows[] = {
    {"SELVOK_PORT", 0, 65535, [](Settings& s, int64_t v) { s.port = static_cast<uint16_t>(v); }},
    {"SELVOK_IDLE_SECONDS", 1, 86400, [](Settings& s, int64_t v) { s.idleSeconds = static_cast<int32_t>(v); }},
    {"SELVOK_REQUEST_SECONDS", 1, 86400, [](Settings& s, int64_t v) { s.requestSeconds = static_cast<int32_t>(v); }},
    {"SELVOK_CONNECTIONS", 1, 100000, [](Settings& s, int64_t v) { s.mostConnections = static_cast<int32_t>(v); }},
    {"SELVOK_CONTENT_LIMIT", 0, int64_t(1) << 40, [](Settings& s, int64_t v) { s.mostContentLength = v; }},
    {"SELVOK_FIRST_REQUEST", 1, 999999, [](Settings& s, int64_t v) { s.firstRequestNumber = static_cast<uint32_t>(v); }},
    {"SELVOK_SCRIPT_SECONDS", 1, 86400, [](Settings& s, int64_t v) { s.scriptSeconds = static_cast<int32_t>(v); }},
    {"SELVOK_DEBUG", 0, 1, [](Settings& s, int64_t v) { s.debug = v == 1; }},
};

bool ReadWholeNumber(const char* text, int64_t lowest, int64_t highest, int64_t* value) {
  char* end = nullptr;
  const long long read = std::strtoll(text, &end, 10);
  // No digits leaves end at text, and "30s" leaves it at the "s"; both are refused. A number too
  // large for long long is clamped to its limit, which lies outside every row's range.
  if (end == text || *end != 0 || read < lowest || read > highest) return false;
  *value = read;
  return true;
}

}  // namespace

Settings ReadSettings(std::string* failure) {
  Settings settings;
  failure->clear();
  if (const char* bind = std::getenv("SELVOK_BIND"); bind != nullptr && *bind != 0) settings.bindAddress = bind;
  for (const SettingRow& row : kRows) {
    const char* text = std::getenv(row.variable);
    // An unset variable keeps its default, but an empty one is refused as a number.
    if (text == nullptr) continue;
    int64_t value = 0;
    if (!ReadWholeNumber(text, row.lowest, row.highest, &value)) {
      *failure = std::string(row.variable) + " must be a whole number from " + std::to_string(row.lowest) + " to " +
                 std::to_string(row.highest);
      return settings;
    }
    row.store(settings, value);
  }
  return settings;
}
