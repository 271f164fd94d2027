// getfile: fetches a file the action server keeps under its FTP folder into a local file.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV GetFileNode(Operand* operand, Operand*);
