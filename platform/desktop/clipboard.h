// The desktop's clipboard: the data one program puts there, in one format, for every
// program of the session to read. It lives in the desktop folder's "clipboard" file, read
// and written under the file's lock.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum : uint32_t { CF_TEXT = 1 };

// Empties the clipboard and puts the data there; false (with the last error) when the
// desktop folder cannot be written.
bool SetClipboardData(uint32_t format, const std::string& data);
// The data held in the format; nullopt when the clipboard holds none in it.
std::optional<std::string> GetClipboardData(uint32_t format);

}  // namespace platform
