// savepdf: the current window's display list written as a PDF file, page by page, with the
// window's page size.
#pragma once
#include <cstdint>
#include <string>

#include "zov/core/tree.h"
#include "zov/core/value.h"

struct OWindow;

// Writes the window's whole display list into the file (a Windows or Linux path) with the
// caller's horizontal scaling in percent for what is not text. 0 when the file was written;
// 1, after a box captioned "HPDF Error", when the document could not be made or the library
// reported an error, and then no file is left.
int32_t WritePdf(OWindow* w, const std::string& name, int32_t scaling);

RV SavePdfNode(Operand* operand, Operand*);
