// Finding a name in a folder regardless of case, the way Windows file systems compare names.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// True when the two stored (UTF-8) names are equal ignoring case, compared as the
// Windows-1252 names the programs see.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The stored name in the open folder dirfd that equals name ignoring case; of several, the
// smallest in byte order so the choice does not depend on the folder's order. nullopt when
// none matches or the folder cannot be read.
std::optional<std::string> FindNameIgnoringCase(int dirfd, std::string_view name);

}  // namespace platform
