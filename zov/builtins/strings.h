// String builtins: taking strings apart, measuring, case, joining and normalising text.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

// Declares the string operations under one signature: the first operand names the argument, which
// the routine evaluates itself, and the second is unused. Operations on several values, such as
// IsSubstringNode and NextPartNode, take them packed in one tuple. Results come back unprotected,
// so a caller that allocates again before it is done with one must protect it first.
RV StemNode(Operand* operand, Operand*);
RV SternNode(Operand* operand, Operand*);
RV LastNode(Operand* operand, Operand*);
RV FrontNode(Operand* operand, Operand*);
RV CharNode(Operand* operand, Operand*);
RV AsciiNode(Operand* operand, Operand*);
RV SpaceNode(Operand* operand, Operand*);
RV LengthNode(Operand* operand, Operand*);
RV BlankNode(Operand* operand, Operand*);
RV UpperNode(Operand* operand, Operand*);
RV LowerNode(Operand* operand, Operand*);
RV UnspaceNode(Operand* operand, Operand*);
RV IsNumericNode(Operand* operand, Operand*);
RV IsAlphanumericNode(Operand* operand, Operand*);
RV IsSubstringNode(Operand* operand, Operand*);
RV CharCountNode(Operand* operand, Operand*);
RV HexNode(Operand* operand, Operand*);
RV NextPartNode(Operand* operand, Operand*);
RV CatNode(Operand* operand, Operand*);
RV CatsNode(Operand* operand, Operand*);
RV CatcNode(Operand* operand, Operand*);
RV CatlNode(Operand* operand, Operand*);
RV HtsNode(Operand* operand, Operand*);
RV KeyformNode(Operand* operand, Operand*);
RV XmltagNode(Operand* operand, Operand*);
