// Number builtins: text conversions, conversions between number types, rounding, sums,
// unsigned comparison and trigonometry.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

// Gives each number builtin the same shape: one operand node in, one RV out. The second Operand*
// is left unnamed in all of these declarations, so a caller can reach any of them through a single
// function type. A builtin that needs several numbers still gets them through the one operand.
RV S2rNode(Operand* operand, Operand*);
RV U2rNode(Operand* operand, Operand*);
RV S2nNode(Operand* operand, Operand*);
RV Hex2dNode(Operand* operand, Operand*);
RV R2sNode(Operand* operand, Operand*);
RV R2szNode(Operand* operand, Operand*);
RV N2rNode(Operand* operand, Operand*);
RV R2nNode(Operand* operand, Operand*);
RV I32Node(Operand* operand, Operand*);
RV I64Node(Operand* operand, Operand*);
RV AbsNode(Operand* operand, Operand*);
RV RoundNode(Operand* operand, Operand*);
RV SigNode(Operand* operand, Operand*);
RV SumNode(Operand* operand, Operand*);
RV UrefcmpNode(Operand* operand, Operand*);
RV SinNode(Operand* operand, Operand*);
RV CosNode(Operand* operand, Operand*);
RV TanNode(Operand* operand, Operand*);
RV AtanNode(Operand* operand, Operand*);
RV AsinNode(Operand* operand, Operand*);
RV AcosNode(Operand* operand, Operand*);
RV Atan2Node(Operand* operand, Operand*);
