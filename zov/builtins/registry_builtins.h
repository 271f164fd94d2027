// The registry builtins: the raw key-handle builtins and the settings builtins that keep
// strings and whole tuples under the maker's key.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV RegCreateKeyNode(Operand* operand, Operand*);
RV RegOpenKeyNode(Operand* operand, Operand*);
RV RegCloseKeyNode(Operand* operand, Operand*);
RV RegDeleteKeyNode(Operand* operand, Operand*);
RV RegDeleteValueNode(Operand* operand, Operand*);
RV RegSetValueNode(Operand* operand, Operand*);
RV RegSetValueExNode(Operand* operand, Operand*);
RV RegEnumKeyNode(Operand* operand, Operand*);
RV RegEnumValueNode(Operand* operand, Operand*);

RV NrvRegNode(Operand* operand, Operand*);
RV NrvSetNode(Operand* operand, Operand*);
RV HlmRegNode(Operand* operand, Operand*);
RV HlmSetNode(Operand* operand, Operand*);
