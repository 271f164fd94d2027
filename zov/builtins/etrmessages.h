// Whole tuples over sockets as ETR images: a client sends one in 1 MiB pieces and reads one
// back by its size word; a server sends one whole.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV EtrSendPacketNode(Operand* operand, Operand*);
RV EtrRecvPacketNode(Operand* operand, Operand*);
RV EtrSendNode(Operand* operand, Operand*);
