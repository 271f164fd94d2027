// Socket builtins of a server script: listening through the current window, taking accepted
// clients, reading what they send (chunks as they came, terminal lines, whole ETR messages)
// and answering them.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV ListenNode(Operand* operand, Operand*);
RV AcceptNode(Operand* operand, Operand*);
RV OkToAcceptNode(Operand* operand, Operand*);
RV RecvNode(Operand* operand, Operand*);
RV RecvBlockNode(Operand* operand, Operand*);
RV OkToRecvNode(Operand* operand, Operand*);
RV SendNode(Operand* operand, Operand*);
RV EtrRecvNode(Operand* operand, Operand*);
