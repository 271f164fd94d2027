// Builtins that read and write the company's records and run actions through the action
// server: record requests ("02"), the key search ("05") and action requests ("01"), each on
// the socket of a connect.
#pragma once
#include <cstdint>

#include "zov/core/tree.h"
#include "zov/core/value.h"

// The record request: sends the key (length bytes) as keyed data, or else the first length
// bytes of buffer as the record, and checks the reply; answers the reply's disk address.
// A null buffer takes nothing from the reply but the address. Protocol mismatches end the
// process through FatalError.
uint32_t NRV_Request(int32_t socket, uint8_t code, const uint8_t* key, uint8_t* buffer, int32_t length,
                     uint32_t address, uint32_t accepted, uint8_t match);

RV ActionFindNode(Operand* operand, Operand*);
RV ActionNextNode(Operand* operand, Operand*);
RV ActionPrevNode(Operand* operand, Operand*);
RV ActionDelNode(Operand* operand, Operand*);
RV ActionBScanNode(Operand* operand, Operand*);
RV ActionButtonNode(Operand* operand, Operand*);
RV ActionReadNode(Operand* operand, Operand*);
RV ActionNewNode(Operand* operand, Operand*);
RV ActionWriteNode(Operand* operand, Operand*);
RV ActionSearchNode(Operand* operand, Operand*);
