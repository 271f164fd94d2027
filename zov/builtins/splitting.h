// Cutting one string into a tuple of strings, and replacing substrings.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV WordsNode(Operand* operand, Operand*);
RV WhitesplitNode(Operand* operand, Operand*);
RV WhitesplitterNode(Operand* operand, Operand*);
RV LinesplitNode(Operand* operand, Operand*);
RV CsvsplitNode(Operand* operand, Operand*);
RV SplitNode(Operand* operand, Operand*);
RV SubstNode(Operand* operand, Operand*);
