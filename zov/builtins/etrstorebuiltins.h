// The ETRStore builtin keywords: a store of tuples, one per process, in the folder
// "ETRStore" under the current folder.
#pragma once
#include "zov/core/tree.h"

RV OpenEtrStoreNode(Operand* unused1, Operand* unused2);
RV CloseEtrStoreNode(Operand* unused1, Operand* unused2);
RV EtrPutNode(Operand* tuple, Operand* unused);
RV EtrPutBackNode(Operand* tuple_and_id, Operand* unused);
RV EtrDeleteNode(Operand* id, Operand* unused);
RV EtrGetNode(Operand* id, Operand* unused);
RV EtrStoreSizesNode(Operand* unused1, Operand* unused2);
RV EtrNextNode(Operand* id, Operand* unused);
RV EtrSizeNode(Operand* id, Operand* unused);
RV EtrFreeStatsNode(Operand* unused1, Operand* unused2);
RV EtrCompressNode(Operand* unused1, Operand* unused2);
