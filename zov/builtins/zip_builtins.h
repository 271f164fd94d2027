// The zip archive builtins: zipopen, zipadd, zipextractall and zipclose.
#pragma once
#include "zov/core/eval.h"
#include "zov/core/value.h"

RV ZipOpenNode(Operand* operand, Operand*);
RV ZipAddNode(Operand* operand, Operand*);
RV ZipExtractAllNode(Operand* operand, Operand*);
RV ZipCloseNode(Operand* operand, Operand*);
