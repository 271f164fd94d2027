// The PDF reading builtins. Failures come back to the script as texts; only wrong operands
// end the run.
#include "zov/builtins/pdf_builtins.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "zov/builtins/graphic_values.h"
#include "zov/builtins/pdf_documents.h"
#include "zov/core/arguments.h"
#include "zov/core/heap.h"
#include "zov/core/printer.h"
#include "zov/window/display_list.h"
#include "zov/window/paint.h"
#include "zov/window/win32_numbers.h"

namespace {

// Pages first to last of the loaded document.
struct PdfValue : Value {
  int32_t first;
  int32_t last;
};

RV ErrorText(const char* format, int32_t code) {
  char text[64];
  std::snprintf(text, sizeof text, format, code);
  return MakeString(text);
}

RV Text(const std::string& text) { return MakeStringN(text.data(), static_cast<int32_t>(text.size())); }

// (analysis value, page width, page height) of the loaded document; no analysis is made.
RV LoadedPageSize() {
  RV size = Protect(MakeTuple());
  AppendValue(size, MakeInteger(0));
  AppendValue(size, MakeNumeric(PageWidth()));
  AppendValue(size, MakeNumeric(PageHeight()));
  return Unprotect1(size);
}

// One page item per page of the range that the loaded document has, each a page square
// below the one before, from the output position.
void PrintPdfPages(RV v) {
  auto* pages = static_cast<PdfValue*>(v);
  OWindow* w = DrawingWindow();
  if (w->flags & kWfClosing) return;
  int32_t last = std::min(pages->last, LoadedPageCount());
  int32_t y = w->current_y;
  for (int32_t page = std::max(pages->first, 1); page <= last; ++page, y = AddInt32(y, kPdfPageSquare))
    AddPdfItem(w, page, w->current_x, y);
}

}  // namespace

RV PdfOpenFileNode(Operand* operand, Operand*) {
  std::string path(Argument<STRING_RV>(operand, "pdfopenfile").data());
  int32_t handle = DAOpenFile(path);
  if (!handle) return ErrorText("pdfopenfile error: %d", LastErrorCode());
  RV file = Protect(MakeTuple());
  AppendValue(file, MakeInteger(handle));
  AppendValue(file, MakeInteger(DAGetPageCount(handle)));
  AppendValue(file, MakeNumeric(DAGetPageWidth(handle, 1)));
  AppendValue(file, MakeNumeric(DAGetPageHeight(handle, 1)));
  return Unprotect1(file);
}

RV PdfCloseFileNode(Operand* operand, Operand*) {
  return MakeString(DACloseFile(Argument<REF_RV>(operand, "pdfclosefile")) ? "" : "pdfclosefile failed");
}

RV PdfMergeFilesNode(Operand* operand, Operand*) {
  auto [arguments, first, second, result] = Arguments<STRING_RV, STRING_RV, STRING_RV>(operand, "pdfmergefiles");
  if (MergeFiles(first.data(), second.data(), result.data())) return MakeString("");
  return ErrorText("PDFMergeFiles error %d", LastErrorCode());
}

RV PdfPageContentNode(Operand* operand, Operand*) {
  auto [arguments, handle, page] = Arguments<REF_RV, REF_RV>(operand, "pdfpagecontent");
  int32_t page_ref = DAFindPage(handle, page);
  if (!page_ref) return MakeString("pdfpagecontent - invalid page number");
  return Text(DAGetPageContent(handle, page_ref));
}

// The options choose among the original library's text layouts; the text comes in reading order.
RV PdfExtractPageTextNode(Operand* operand, Operand*) {
  auto [arguments, handle, page, options] = Arguments<REF_RV, REF_RV, REF_RV>(operand, "pdfextractpagetext");
  int32_t page_ref = DAFindPage(handle, page);
  if (!page_ref) return MakeString("pdfextractpagetext - invalid page number");
  return Text(DAExtractPageText(handle, page_ref));
}

RV PdfGetPageTextNode(Operand* operand, Operand*) {
  auto [arguments, page, options] = Arguments<REF_RV, REF_RV>(operand, "pdfgetpagetext");
  if (!SelectPage(page)) return MakeString("Page select error");
  return Text(GetPageText());
}

RV PdfUnlockNode(Operand* operand, Operand*) {
  LoadFromFile(std::string(Argument<STRING_RV>(operand, "pdfunlock").data()));
  return LoadedPageSize();
}

RV PdfUnlockStringNode(Operand* operand, Operand*) {
  LoadFromString(std::string(Argument<STRING_RV>(operand, "pdfunlockstring")));
  return LoadedPageSize();
}

RV PdfOutNode(Operand* operand, Operand*) {
  auto [arguments, first, last] = Arguments<REF_RV, REF_RV>(operand, "pdfout");
  auto* pages = static_cast<PdfValue*>(Alloc(static_cast<int32_t>(sizeof(PdfValue))));
  pages->type = PDF_RV;
  pages->first = first;
  pages->last = last;
  return pages;
}

void RegisterPdfValues() {
  SetValuePrinter(PDF_RV, PrintPdfPages);
  SetPdfPageRenderer(RenderLoadedPage);
}
