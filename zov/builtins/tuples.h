// Tuple builtins: measuring, copying, searching, combining, reversing and cutting tuples,
// and turning a tuple into an array value.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV OrderNode(Operand* operand, Operand*);
RV NullNode(Operand* operand, Operand*);
RV CopyNode(Operand* operand, Operand*);
RV ReverseNode(Operand* operand, Operand*);
RV ColNode(Operand* operand, Operand*);
RV RemoveNode(Operand* operand, Operand*);
RV MemberNode(Operand* operand, Operand*);
RV MemberPrefixNode(Operand* operand, Operand*);
RV UnionNode(Operand* operand, Operand*);
RV JoinNode(Operand* operand, Operand*);
RV T2aNode(Operand* operand, Operand*);
RV ArrayNode(Operand* operand, Operand*);
