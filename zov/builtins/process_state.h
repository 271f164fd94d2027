// What a script reads and sets of its own process and window: command, envvar, setenvvar,
// sleep, processid, lastpid, startup, suspend and activate.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV CommandNode(Operand* operand, Operand*);
RV EnvVarNode(Operand* operand, Operand*);
RV SetEnvVarNode(Operand* operand, Operand*);
RV SleepNode(Operand* operand, Operand*);
RV ProcessIdNode(Operand* operand, Operand*);
RV LastPidNode(Operand* operand, Operand*);
RV StartupNode(Operand* operand, Operand*);
RV SuspendNode(Operand* operand, Operand*);
RV ActivateNode(Operand* operand, Operand*);
