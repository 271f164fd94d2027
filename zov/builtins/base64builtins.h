// Builtins around Base64: encodebase64, decodebase64, splitbase64, iswhitespace and
// removeoccurance.
#pragma once

#include "zov/core/tree.h"

RV IsWhitespaceNode(Operand* text, Operand* unused);
RV DecodeBase64Node(Operand* text, Operand* unused);
RV EncodeBase64Node(Operand* value, Operand* unused);
RV SplitBase64Node(Operand* text, Operand* unused);
RV RemoveOccuranceNode(Operand* pair, Operand* unused);
