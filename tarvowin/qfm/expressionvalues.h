// The integer values of form expressions, and the comparison every relational operator
// makes. The caller asks for the kind of value it wants; a null expression is 0.
#pragma once
#include <cstdint>

#include "common/cons.h"

// The name of the field being recomputed, quoted in the evaluator's fatal messages.
extern const char* DependorName;

int32_t IntVal(const ConsCell* expression);
// -1, 0 or 1 as a is below, equal to or above b. The left side chooses the comparison: a
// text field against a text field or a text literal, a text literal against a text field,
// texts made at run time as texts, a real literal as reals, anything else as integers.
int32_t CompareValues(const ConsCell* a, const ConsCell* b);
// Byte by byte as signed characters over the common length; then the longer side's rest
// against blanks, so trailing blanks do not count.
int32_t CompareBlankPadded(const char* a, int32_t aLength, const char* b, int32_t bLength);
