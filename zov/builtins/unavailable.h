// The list of builtin keywords whose builtins are not built yet, for the check that every
// builtin keyword is either registered by a module zov ships or on this list.
#pragma once
#include <span>

std::span<const char* const> UnavailableKeywords();
