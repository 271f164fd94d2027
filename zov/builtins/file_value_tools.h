// The small builtins on file values: temporary names, flushing and closing, read-only file
// maps, saving data to a file, reading words out of byte data, and damaging a database byte.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV GettempnameNode(Operand* operand, Operand* unused);
RV FlushNode(Operand* operand, Operand* unused);
RV CloseNode(Operand* operand, Operand* unused);
RV FileNode(Operand* operand, Operand* unused);
RV InvalidNode(Operand* operand, Operand* unused);
RV SaveNode(Operand* operand, Operand* unused);
RV DwordNode(Operand* operand, Operand* unused);
RV WordNode(Operand* operand, Operand* unused);
RV CorruptbyteNode(Operand* operand, Operand* unused);
