// The three-way value comparison shared by the relational operators and sort.
#pragma once
#include <cstdint>

#include "zov/core/value.h"

int32_t CompareValues(RV a, RV b, const char* file, int32_t line);
