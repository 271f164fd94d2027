// Byte values from and to integers, doubles, strings, hexadecimal text and mapped files.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV R2bNode(Operand* operand, Operand*);
RV B2rNode(Operand* operand, Operand*);
RV N2bNode(Operand* operand, Operand*);
RV B2nNode(Operand* operand, Operand*);
RV S2bNode(Operand* operand, Operand*);
RV B2sNode(Operand* operand, Operand*);
RV ByteNode(Operand* operand, Operand*);
RV F2bNode(Operand* operand, Operand*);
RV MemcpyNode(Operand* operand, Operand*);
RV Hex2bNode(Operand* operand, Operand*);
