// Reading comma-separated values from an input file value, one line per call.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

// The fields of the next line as a tuple; with typed set, unquoted fields that look like
// numbers become integers or numerics. The empty tuple once the file has ended.
RV ReadCsvLine(FileValue* file, bool typed);

RV TinNode(Operand* operand, Operand*);
RV StinNode(Operand* operand, Operand*);
