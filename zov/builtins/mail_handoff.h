// The mail builtin: a message handed to the desktop's mail client for the user to send.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV MapiSendNode(Operand* operand, Operand*);
