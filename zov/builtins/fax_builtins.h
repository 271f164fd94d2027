// Fax builtins: the current window's pages faxed through the fax spool, and the spool's
// jobs listed, paused, resumed and deleted.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV FaxDocumentNode(Operand* operand, Operand*);
RV SetFaxDocumentNode(Operand* operand, Operand*);
RV GetFaxDocumentsNode(Operand* operand, Operand*);
RV FaxPrinterNode(Operand* operand, Operand*);
