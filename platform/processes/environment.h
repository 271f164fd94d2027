// The process's environment as Windows programs see it: names compared without case, kept
// in their own case. It lives in our own table, read from the Linux environment once; it is
// changed only here (setenv is not safe while other threads run) and handed to children
// explicitly.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::optional<std::string> GetEnvironmentVariable(std::string_view name);
// nullopt removes the variable. A name that is empty or holds '=' is refused (87). A name
// that exists in another case keeps its stored spelling.
bool SetEnvironmentVariable(std::string_view name, std::optional<std::string_view> value);
// Every variable as "NAME=value", for a child's start.
std::vector<std::string> EnvironmentBlock();

// Sets one variable in a block; an entry whose name differs only in case keeps its spelling
// and takes the new value.
void SetInBlock(std::vector<std::string>& block, std::string_view name, std::string_view value);

}  // namespace platform
