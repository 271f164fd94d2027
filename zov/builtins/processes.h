// Starting programs and documents for a script: run, runresult, runwait, runtimeout, runwxy
// and shellexecute; and runaswait, runelevated and createservice, which answer that this
// system has no elevation and no service manager.
#pragma once
#include <cstdint>

#include "platform/processes/handover.h"
#include "zov/core/tree.h"
#include "zov/core/value.h"

// The start-up information of a script's show value: 0 to 11 is the child's show command,
// any other value leaves it to the system.
platform::StartupInfo ShowStartup(int32_t show);

RV RunNode(Operand* operand, Operand*);
RV RunResultNode(Operand* operand, Operand*);
RV RunWaitNode(Operand* operand, Operand*);
RV RunTimeoutNode(Operand* operand, Operand*);
RV RunWxyNode(Operand* operand, Operand*);
RV ShellExecuteNode(Operand* operand, Operand*);
RV RunAsWaitNode(Operand* operand, Operand*);
RV RunElevatedNode(Operand* operand, Operand*);
RV CreateServiceNode(Operand* operand, Operand*);
