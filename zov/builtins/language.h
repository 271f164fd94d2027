// Builtins that talk to the language itself: assertions and traps raised by the script,
// manifest constants, source line numbers, and a variable reached by its name.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV AssertNode(Operand* operand, Operand*);
RV ExeErrNode(Operand* operand, Operand*);
RV ManifestNode(Operand* operand, Operand*);
RV LineNumberNode(Operand* operand, Operand*);
RV GulpNode(Operand* operand, Operand*);
RV U2bNode(Operand* operand, Operand*);
RV LookupNode(Operand* operand, Operand*);
