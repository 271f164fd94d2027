// Socket builtins of a client script: connecting, length-prefixed packets, and the
// receive forms (lines, exact chunks, whatever came, bytes) with one look-ahead buffer
// shared by every socket of the process; peer and host names.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV ConnectNode(Operand* operand, Operand*);
RV ConnectsNode(Operand* operand, Operand*);
RV SendPacketNode(Operand* operand, Operand*);
RV RecvPacketNode(Operand* operand, Operand*);
RV RecvChunkNode(Operand* operand, Operand*);
RV RecvSocketNode(Operand* operand, Operand*);
RV RecvByteNode(Operand* operand, Operand*);
RV RecvLineNode(Operand* operand, Operand*);
RV IpOfNode(Operand* operand, Operand*);
RV Ip12OfNode(Operand* operand, Operand*);
RV ShutdownNode(Operand* operand, Operand*);
RV HostNameNode(Operand* operand, Operand*);
RV ComputerNameNode(Operand* operand, Operand*);
RV LookupDnsNode(Operand* operand, Operand*);
RV SendErrorsNode(Operand* operand, Operand*);
