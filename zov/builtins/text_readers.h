// Readers that pull one piece at a time out of an input file value: a line, an EDI-style
// segment, a lexical token, an HTML tag with the text before it, and a block of bytes.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV LinNode(Operand* operand, Operand*);
RV SegmentNode(Operand* operand, Operand*);
RV TokenNode(Operand* operand, Operand*);
RV HtmltagNode(Operand* operand, Operand*);
RV BinNode(Operand* operand, Operand*);
