// The builtins that choose where printed output goes: select, pshsel, popsel, getselect.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV SelectNode(Operand* operand, Operand* unused);
RV PshselNode(Operand* operand, Operand* unused);
RV PopselNode(Operand* operand, Operand* unused);
RV GetselectNode(Operand* operand, Operand* unused);
