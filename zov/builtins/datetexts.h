// Date and time values to text and back, and their day numbers and seconds as integers.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV D2sNode(Operand* operand, Operand*);
RV Date2StringNode(Operand* operand, Operand*);
RV Date2String4Node(Operand* operand, Operand*);
RV Time2StringNode(Operand* operand, Operand*);
RV S2tNode(Operand* operand, Operand*);
RV S2texNode(Operand* operand, Operand*);
RV S2dexNode(Operand* operand, Operand*);
RV S2dNode(Operand* operand, Operand*);
RV D2rNode(Operand* operand, Operand*);
RV T2rNode(Operand* operand, Operand*);
