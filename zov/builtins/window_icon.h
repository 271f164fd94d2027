// icon: an icon file becomes the class icon of the interpreter's windows.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV IconNode(Operand* operand, Operand*);
