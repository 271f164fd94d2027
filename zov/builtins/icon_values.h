// loadicon and getexticon: icon values from an icon file, or the desktop's icon for a kind
// of file.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV LoadIconNode(Operand* operand, Operand*);
RV GetExtIconNode(Operand* operand, Operand*);
