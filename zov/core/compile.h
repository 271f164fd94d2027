// Compiling a script: the source stack, the lexer and the parser together.
#pragma once
#include "zov/core/tree.h"

// Reads the script (and what it includes) and returns its program tree. Every error ends
// the process through the compile-time error route. Values made while compiling are
// permanent.
ExprNode* CompileScript(const char* scriptName);
