// HTML/XML attribute strings and CSS declaration strings into flat name/value tuples.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV AttribsNode(Operand* operand, Operand*);
RV CssNode(Operand* operand, Operand*);
