// choosecolor: the colour dialog over the current window.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV ChooseColorNode(Operand* operand, Operand*);
