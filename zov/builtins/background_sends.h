// Sends to a socket that go on after the builtin has returned: sendasync hands a file to a
// worker thread, sendshared starts a child interpreter and relays what it publishes through
// a SharedRelayBlock; passdata is the child's side, publishing one piece at a time.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV SendasyncNode(Operand* operand, Operand*);
RV SendsharedNode(Operand* operand, Operand*);
RV PassdataNode(Operand* operand, Operand*);
