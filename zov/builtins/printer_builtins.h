// Printer builtins: the printers and their queues, the default printer, raw documents, and
// the current window's printing settings and its Print command.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV EnumPrintersNode(Operand* operand, Operand*);
RV GetDefaultPrinterNode(Operand* operand, Operand*);
RV SetDefaultPrinterNode(Operand* operand, Operand*);
RV GetPrinterNamesNode(Operand* operand, Operand*);
RV GetPrinterDocumentsNode(Operand* operand, Operand*);
RV RawPrintNode(Operand* operand, Operand*);
RV PrintNode(Operand* operand, Operand*);
RV PrinterMarginNode(Operand* operand, Operand*);
RV DuplexNode(Operand* operand, Operand*);
RV PrinterTrayNode(Operand* operand, Operand*);
