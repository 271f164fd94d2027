// Opening file values for reading, writing and appending, and the end-of-file test.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV InputNode(Operand* operand, Operand*);
RV OutputNode(Operand* operand, Operand*);
RV AppendNode(Operand* operand, Operand*);
RV EofNode(Operand* operand, Operand*);
