// The builtin keywords of the version-3 database: opening, the current entity, records
// as tuples, raw record bytes, index searches and ordered walks.
#pragma once
#include "zov/core/tree.h"

// Opening and the current entity.
RV OpenTarvoNode(Operand* unused1, Operand* unused2);
RV CloseTarvoNode(Operand* unused1, Operand* unused2);
RV GetEntityNode(Operand* ignored, Operand* unused);
RV SetEntityNode(Operand* entity, Operand* unused);
RV IsA34Node(Operand* unused1, Operand* unused2);

// Records as tuples by their DDS.
RV RowNode(Operand* dds_and_address, Operand* unused);
RV NextRowNode(Operand* dds_and_variable, Operand* unused);
RV SuccAddressNode(Operand* address, Operand* unused);
RV PutNode(Operand* dds_and_tuple, Operand* unused);
RV PutRNode(Operand* dds_and_tuple, Operand* unused);
RV PutBackNode(Operand* dds_tuple_and_address, Operand* unused);
RV CheckNode(Operand* dds_and_tuple, Operand* unused);
RV NextNode(Operand* unused1, Operand* unused2);
RV NewRecordNode(Operand* dds_and_tuple, Operand* unused);

// Raw bytes, the end pointer and index entries.
RV ReadBytesNode(Operand* address, Operand* unused);
RV ReadBadNode(Operand* address, Operand* unused);
RV WriteBytesNode(Operand* bytes_and_address, Operand* unused);
RV DeleteAddressNode(Operand* address, Operand* unused);
RV AddBtreeNode(Operand* key_and_address, Operand* unused);
RV DBasePointerNode(Operand* address, Operand* unused);
RV ReadDataNode(Operand* offset_and_count, Operand* unused);
RV DataSizeNode(Operand* unused1, Operand* unused2);

// Index searches.
RV FirstNode(Operand* key_type_and_text, Operand* unused);
RV FindNode(Operand* key_type_and_text, Operand* unused);
RV SuccNode(Operand* key_and_address_variables, Operand* unused);
RV LikeNode(Operand* key_and_address_variable, Operand* unused);

// Ordered walks and what their visits may call.
RV MapNode(Operand* key_type_range_and_lambda, Operand* unused);
RV MapBNode(Operand* key_type_range_and_lambda, Operand* unused);
RV ScanNode(Operand* key_range_and_lambda, Operand* unused);
RV ScanBNode(Operand* key_range_and_lambda, Operand* unused);
RV InMapNode(Operand* unused1, Operand* unused2);
RV DeleteNode(Operand* unused1, Operand* unused2);
RV EndMapNode(Operand* unused1, Operand* unused2);
