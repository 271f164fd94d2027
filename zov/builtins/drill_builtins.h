// Drill-down for scripts: drill arms the current window so that a right click on a text line
// hands the keys cut out of that line to the desktop client; drilldoc hands a key and a
// document at once.
#pragma once
#include <cstdint>
#include <string>

#include "zov/core/tree.h"
#include "zov/core/value.h"

RV DrillNode(Operand* operand, Operand*);
RV DrillDocNode(Operand* operand, Operand*);

// The characters of the text from the offset, at most `length` and at most 63 of them; the
// empty text for a length of 0 or an offset past the text's end.
std::string DrillKey(const std::string& text, int32_t offset, int32_t length);
