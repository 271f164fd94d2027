// Turning JSON text into Zov values: arrays into tuples, objects into flat name/value
// tuples, numbers into integer64 or numeric values, everything else into strings.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

// Arrays and objects nested deeper than this make the whole text read as the empty string.
constexpr int32_t kJsonNestingLimit = 1000;

// The value of the text from its first character; the text ends at its first NUL.
RV ParseJson(const char* text);

RV JsonNode(Operand* operand, Operand*);
