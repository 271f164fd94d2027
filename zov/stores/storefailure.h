// Ends the script with a store failure through the run-time error routine.
#pragma once
#include <string>

#include "zov/stores/storeerror.h"
#include "zov/stores/storefile.h"

struct Operand;

// The whole message: the operand's file and line first when the failure names it, the
// symbolic name of the system error last when it has one.
std::string StoreErrorMessage(const StoreError& error, const Operand* operand);
[[noreturn]] void EndScript(const StoreError& error, const Operand* operand);

// A script's file or folder name as a Linux path, shown as the script wrote it; a refused
// name ends the script with the message (ending in the error's name) that the builtin gives
// for a failed open.
StorePath MapStorePath(const char* name, const Operand* operand, const char* message);
