// The current window's page size, print aspect and default link: page, getpage,
// printaspect and url.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV PageNode(Operand* operand, Operand*);
RV GetPageNode(Operand* operand, Operand*);
RV PrintAspectNode(Operand* operand, Operand*);
RV UrlNode(Operand* operand, Operand*);
