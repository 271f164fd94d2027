// File-name patterns with '*' and '?' as Windows matches them on Windows-1252 names:
// case-insensitive, "*.*" matching names without a dot, "*." matching only names without
// a dot, '?' matching nothing at the end of a name or before a dot ("a?.txt" matches
// "a.txt").
#pragma once
#include <string_view>

namespace platform {

bool MatchesWildcard(std::string_view pattern, std::string_view name);
bool HasWildcard(std::string_view pattern);

}  // namespace platform
