// The atom table: strings mapped to small integers, numbered from 1 in order of first use,
// for scripts that compare names often.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV AtomNode(Operand* operand, Operand*);
RV AtomNameNode(Operand* operand, Operand*);
RV AtomResetNode(Operand* operand, Operand*);
