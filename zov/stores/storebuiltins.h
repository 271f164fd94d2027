// The builtin keywords of the stores and tree files: BINStore, the B* tree and the B64 tree.
#pragma once
#include "zov/core/tree.h"

// Declares the functions that the keyword table in storebuiltins.cpp binds to script names. They
// all share one signature, two operands in and an RV out, so that a single table type can hold
// them. The second operand is unused throughout, and a builtin with several arguments gets them
// together in the first.
RV OpenBinStoreNode(Operand* folder, Operand* unused);
RV CloseBinStoreNode(Operand* unused1, Operand* unused2);
RV BinPutNode(Operand* bytes, Operand* unused);
RV BinPutBackNode(Operand* bytes_and_id, Operand* unused);
RV BinDeleteNode(Operand* id, Operand* unused);
RV BinGetNode(Operand* id, Operand* unused);
RV BinStoreSizesNode(Operand* unused1, Operand* unused2);
RV BinNextNode(Operand* id, Operand* unused);
RV BinSizeNode(Operand* id, Operand* unused);
RV BinFreeStatsNode(Operand* unused1, Operand* unused2);
RV BinCompressNode(Operand* unused1, Operand* unused2);

// BSelectNode takes a tree, while the add, delete and map functions of this group name none in
// their parameters.
RV BOpenNode(Operand* name, Operand* unused);
RV BSelectNode(Operand* tree, Operand* unused);
RV BCloseNode(Operand* tree, Operand* unused);
RV BAddNode(Operand* key_and_value, Operand* unused);
RV BDelNode(Operand* key_and_value, Operand* unused);
RV BMapNode(Operand* range_and_lambda, Operand* unused);
RV BMapBNode(Operand* range_and_lambda, Operand* unused);
RV BDiagMapNode(Operand* unused1, Operand* unused2);

RV B64OpenNode(Operand* name, Operand* unused);
RV B64CloseNode(Operand* tree, Operand* unused);
RV B64AddNode(Operand* arguments, Operand* unused);
RV B64DelNode(Operand* arguments, Operand* unused);
RV B64FwdNode(Operand* arguments, Operand* unused);
RV B64BckNode(Operand* arguments, Operand* unused);
RV B64DiagnoseNode(Operand* tree, Operand* unused);
