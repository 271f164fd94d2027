// Converting between plain text and text with HTML character entities.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV UnampNode(Operand* operand, Operand*);
RV AmpupNode(Operand* operand, Operand*);
