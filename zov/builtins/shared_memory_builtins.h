// Named shared memory for scripts, and raw stores into byte values: sharedmemory and
// sharedexisting make a sharedmemory value over a block of the desktop; shared2string,
// sharedd, sharedn and sharedb read and write it; assignb, assignw and assignd write into a
// byte value in place. A sharedmemory value reads as a byte value does (length, data), so
// indexing, dword, save and the printer take it as bytes.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV SharedMemoryNode(Operand* operand, Operand*);
RV SharedExistingNode(Operand* operand, Operand*);
RV Shared2StringNode(Operand* operand, Operand*);
RV ShareddNode(Operand* operand, Operand*);
RV SharednNode(Operand* operand, Operand*);
RV SharedbNode(Operand* operand, Operand*);
RV AssignbNode(Operand* operand, Operand*);
RV AssignwNode(Operand* operand, Operand*);
RV AssigndNode(Operand* operand, Operand*);

// close of a sharedmemory value: its block is released, and the value reads as empty from
// then on (length 0, no data), however often it is closed again.
void CloseSharedMemory(RV value);
