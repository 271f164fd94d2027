// Child interpreters: a script runs another script as a zov process of its own and the two
// exchange one tuple each way. The parent calls zov (runs the child and waits for its
// result) or spawn (starts it and goes on); the child takes the tuple with etrarg and hands
// its result back with etrreturn, which ends it. terminate ends the interpreter with an exit
// code.
#pragma once
#include <string>
#include <string_view>

#include "zov/core/tree.h"
#include "zov/core/value.h"

// The command line of a child interpreter: "<program folder>zov.exe <arguments>".
std::string ChildCommandLine(std::string_view arguments);

RV ZovNode(Operand* operand, Operand*);
RV SpawnNode(Operand* operand, Operand*);
RV EtrArgNode(Operand* operand, Operand*);
RV EtrReturnNode(Operand* operand, Operand*);
RV TerminateNode(Operand* operand, Operand*);
