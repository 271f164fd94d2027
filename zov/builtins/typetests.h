// Type tests: each evaluates its operand and answers 1 when the value has the type the
// keyword names, else 0. They never fail.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV IsNumNode(Operand* operand, Operand*);
RV IsRefNode(Operand* operand, Operand*);
RV IsStringNode(Operand* operand, Operand*);
RV IsTupleNode(Operand* operand, Operand*);
RV IsLambdaNode(Operand* operand, Operand*);
RV IsZipNode(Operand* operand, Operand*);
RV IsI64Node(Operand* operand, Operand*);
RV IsDateNode(Operand* operand, Operand*);
RV IsTimeNode(Operand* operand, Operand*);
RV IsByteNode(Operand* operand, Operand*);
RV IsImageNode(Operand* operand, Operand*);
RV IsChildNode(Operand* operand, Operand*);
RV IsControlNode(Operand* operand, Operand*);
RV IsUndefNode(Operand* operand, Operand*);
