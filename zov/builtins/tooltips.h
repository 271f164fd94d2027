// The tooltip builtin: tips for the current window's items by their mouse id.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

// tooltip 0 | id | (id, text) | (id, text, title) | (id, text, title, image)
RV TooltipNode(Operand* operand, Operand*);
