// The PDF reading builtins: direct access to a file's pages by handle, merging two files, and
// the one loaded document read page by page and shown in windows (pdfout).
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV PdfOpenFileNode(Operand* operand, Operand*);
RV PdfCloseFileNode(Operand* operand, Operand*);
RV PdfMergeFilesNode(Operand* operand, Operand*);
RV PdfPageContentNode(Operand* operand, Operand*);
RV PdfExtractPageTextNode(Operand* operand, Operand*);
RV PdfGetPageTextNode(Operand* operand, Operand*);
RV PdfUnlockNode(Operand* operand, Operand*);
RV PdfUnlockStringNode(Operand* operand, Operand*);
RV PdfOutNode(Operand* operand, Operand*);

// Printing a PDF value into a window shows pages of the loaded document, and windows draw
// them: set up once at start.
void RegisterPdfValues();
