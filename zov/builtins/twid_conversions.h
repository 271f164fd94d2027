// Twids and pixels of the current output window, and a window's screen rectangle in twids.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV Tw2xNode(Operand* operand, Operand*);
RV Tw2yNode(Operand* operand, Operand*);
RV X2twNode(Operand* operand, Operand*);
RV Y2twNode(Operand* operand, Operand*);
RV GetWSizeNode(Operand* operand, Operand*);
