// Loads the PDF writing library by the soname of the version it was built against
// (TARVO_LIBHPDF_SONAME, set by the build from the development link).
#include "zov/builtins/pdf_library.h"

#include <dlfcn.h>

#include "zov/builtins/library_binding.h"

namespace {

// Opens the PDF library, fills one static table with the addresses of its routines and hands out
// that table or null. LoadPdfLibrary keeps the first outcome for the life of the process, so a
// failed load is not tried again and callers share one table. The table is given out only when
// each Bind succeeded, so a caller needs one null check and not one per pointer.
const PdfLibrary* Load() {
  static PdfLibrary p;
  // RTLD_NOW resolves the library's own references here, so a missing dependency shows as a failed
  // load and not in the middle of a document. The handle is not closed, since the table points
  // into the mapped library.
  void* library = dlopen(TARVO_LIBHPDF_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  // The chain stops at the first Bind that fails, which leaves the later pointers null. A field
  // added to PdfLibrary needs its own Bind here, or it stays null in a table that counts as
  // complete.
  const bool bound =
      Bind(library, "HPDF_New", &p.newDocument) && Bind(library, "HPDF_Free", &p.free) &&
      Bind(library, "HPDF_GetError", &p.getError) && Bind(library, "HPDF_SetInfoAttr", &p.setInfo) &&
      Bind(library, "HPDF_SaveToFile", &p.saveToFile) && Bind(library, "HPDF_AddPage", &p.addPage) &&
      Bind(library, "HPDF_Page_SetSize", &p.setSize) && Bind(library, "HPDF_Page_SetWidth", &p.setWidth) &&
      Bind(library, "HPDF_Page_SetHeight", &p.setHeight) && Bind(library, "HPDF_Page_GetWidth", &p.getWidth) &&
      Bind(library, "HPDF_Page_GetHeight", &p.getHeight) &&
      Bind(library, "HPDF_Page_SetHorizontalScalling", &p.setHorizontalScaling) &&
      Bind(library, "HPDF_LoadTTFontFromFile", &p.loadTrueTypeFont) && Bind(library, "HPDF_GetFont", &p.getFont) &&
      Bind(library, "HPDF_Font_TextWidth", &p.fontTextWidth) && Bind(library, "HPDF_Page_BeginText", &p.beginText) &&
      Bind(library, "HPDF_Page_EndText", &p.endText) && Bind(library, "HPDF_Page_SetFontAndSize", &p.setFontAndSize) &&
      Bind(library, "HPDF_Page_TextWidth", &p.textWidth) && Bind(library, "HPDF_Page_TextOut", &p.textOut) &&
      Bind(library, "HPDF_Page_MoveTextPos", &p.moveTextPos) &&
      Bind(library, "HPDF_Page_SetTextMatrix", &p.setTextMatrix) && Bind(library, "HPDF_Page_ShowText", &p.showText) &&
      Bind(library, "HPDF_Page_CreateURILinkAnnot", &p.createUriLink) &&
      Bind(library, "HPDF_Page_SetRGBFill", &p.setFillColour) &&
      Bind(library, "HPDF_Page_SetRGBStroke", &p.setStrokeColour) &&
      Bind(library, "HPDF_Page_SetLineWidth", &p.setLineWidth) && Bind(library, "HPDF_Page_MoveTo", &p.moveTo) &&
      Bind(library, "HPDF_Page_LineTo", &p.lineTo) && Bind(library, "HPDF_Page_Arc", &p.arc) &&
      Bind(library, "HPDF_Page_Rectangle", &p.rectangle) && Bind(library, "HPDF_Page_Ellipse", &p.ellipse) &&
      Bind(library, "HPDF_Page_Stroke", &p.stroke) && Bind(library, "HPDF_Page_FillStroke", &p.fillStroke) &&
      Bind(library, "HPDF_Page_ClosePathStroke", &p.closePathStroke) &&
      Bind(library, "HPDF_Page_ClosePathFillStroke", &p.closePathFillStroke) &&
      Bind(library, "HPDF_LoadPngImageFromFile", &p.loadPngFile) &&
      Bind(library, "HPDF_LoadPngImageFromMem", &p.loadPngMemory) &&
      Bind(library, "HPDF_Page_DrawImage", &p.drawImage);
  return bound ? &p : nullptr;
}

}  // namespace

const PdfLibrary* LoadPdfLibrary() {
  static const PdfLibrary* loaded = Load();
  return loaded;
}
