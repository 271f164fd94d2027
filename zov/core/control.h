// Control forms: the wildcard split that applying a string to a pattern performs.
#pragma once
#include "zov/core/value.h"

// Splits subject by a pattern applied cyclically: "*" collects a piece, "?" matches any
// one character, anything else itself. Answers a new tuple of strings.
RV SplitByPattern(const char* pattern, const char* subject);
