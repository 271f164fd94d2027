// wmcommand: the next command the user chose. Locally it comes from the window's command
// queue and the shown fields' texts go back into their variables; with remote output the
// viewer answers with the command and the fields' new texts.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV WmCommandNode(Operand* operand, Operand*);
