// The current window's page size and default link: page, getpage and url.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV PageNode(Operand* operand, Operand*);
RV GetPageNode(Operand* operand, Operand*);
RV UrlNode(Operand* operand, Operand*);
