// The script's face of the serial port: open and close it, read what came in line by line,
// count what waits, write and flush.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV Rs232cNode(Operand* operand, Operand*);
RV CloseCommsNode(Operand* operand, Operand*);
RV SerialInNode(Operand* operand, Operand*);
RV SerialOutNode(Operand* operand, Operand*);
RV SerialFlushNode(Operand* operand, Operand*);
RV SerialTrafficNode(Operand* operand, Operand*);
RV SerialLinesNode(Operand* operand, Operand*);
