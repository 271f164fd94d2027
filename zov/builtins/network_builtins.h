// The Windows-network builtins: disk shares, servers of the domain, and files opened over the
// network. Linux runs no Windows server or browser service, so they answer as Windows does
// when those services are not running, and sharepath that the call is not supported.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV SharesNode(Operand* operand, Operand*);
RV ServersNode(Operand* operand, Operand*);
RV NetConnectionsNode(Operand* operand, Operand*);
RV NetFileCloseNode(Operand* operand, Operand*);
RV SharePathNode(Operand* operand, Operand*);
