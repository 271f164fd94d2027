// The process environment table.
#include "platform/processes/environment.h"

#include <mutex>

#include "platform/base/lasterror.h"

// Keeps the variables as a list of NAME=value strings behind one mutex, filled from environ at the
// first call that needs it. Lookup, change and copy hold the lock while they use the list, and
// names are compared through NameOf and SameName. SetInBlock takes no lock itself:
// SetEnvironmentVariable calls it with the lock held, and Process::Start calls it on its own copy.
extern char** environ;

namespace platform {

namespace {
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The search starts at 1 so that a leading '=' belongs to the name: =C:=C:\dir is named =C:.
// Without a later '=' the whole entry is the name.
std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=', 1)); }

struct Environment {
  Environment() {
    for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  }
  std::mutex lock;
  std::vector<std::string> entries;
};

Environment& ProcessEnvironment() {
  static Environment environment;
  return environment;
}
}  // namespace

void SetInBlock(std::vector<std::string>& block, std::string_view name, std::string_view value) {
  for (std::string& existing : block) {
    std::string_view existing_name = NameOf(existing);
    if (SameName(existing_name, name)) {
      // The right side is built in full before the assignment, since existing_name points into
      // existing.
      existing = std::string(existing_name) + "=" + std::string(value);
      return;
    }
  }
  block.push_back(std::string(name) + "=" + std::string(value));
}

std::optional<std::string> GetEnvironmentVariable(std::string_view name) {
  Environment& env = ProcessEnvironment();
  std::lock_guard<std::mutex> hold(env.lock);
  for (const std::string& entry : env.entries) {
    std::string_view entry_name = NameOf(entry);
    // The size test passes over an entry with no '=', which has no value to return.
    if (SameName(entry_name, name) && entry.size() > entry_name.size()) {
      SetLastError(kErrorSuccess);
      return entry.substr(entry_name.size() + 1);
    }
  }
  SetLastError(kErrorEnvvarNotFound);
  return std::nullopt;
}

bool SetEnvironmentVariable(std::string_view name, std::optional<std::string_view> value) {
  if (name.empty() || name.find('=') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos || (value && value->find('\0') != std::string_view::npos)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  Environment& env = ProcessEnvironment();
  std::lock_guard<std::mutex> hold(env.lock);
  if (value) {
    SetInBlock(env.entries, name, *value);
  } else {
    // Removes every match; a name that is not there still counts as success.
    std::erase_if(env.entries, [&](const std::string& entry) { return SameName(NameOf(entry), name); });
  }
  SetLastError(kErrorSuccess);
  return true;
}

std::vector<std::string> EnvironmentBlock() {
  Environment& env = ProcessEnvironment();
  std::lock_guard<std::mutex> hold(env.lock);
  return env.entries;
}

}  // namespace platform
