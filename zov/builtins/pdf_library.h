// The routines of the system's PDF writing library, loaded on the first PDF a script writes:
// most runs never make one, and mapping and binding the library would otherwise be part of
// every run's start-up.
#pragma once
#include <hpdf.h>

struct PdfLibrary {
  decltype(&HPDF_New) newDocument;
  decltype(&HPDF_Free) free;
  decltype(&HPDF_GetError) getError;
  decltype(&HPDF_SetInfoAttr) setInfo;
  decltype(&HPDF_SaveToFile) saveToFile;
  decltype(&HPDF_AddPage) addPage;
  decltype(&HPDF_Page_SetSize) setSize;
  decltype(&HPDF_Page_SetWidth) setWidth;
  decltype(&HPDF_Page_SetHeight) setHeight;
  decltype(&HPDF_Page_GetWidth) getWidth;
  decltype(&HPDF_Page_GetHeight) getHeight;
  decltype(&HPDF_Page_SetHorizontalScalling) setHorizontalScaling;
  decltype(&HPDF_LoadTTFontFromFile) loadTrueTypeFont;
  decltype(&HPDF_GetFont) getFont;
  decltype(&HPDF_Font_TextWidth) fontTextWidth;
  decltype(&HPDF_Page_BeginText) beginText;
  decltype(&HPDF_Page_EndText) endText;
  decltype(&HPDF_Page_SetFontAndSize) setFontAndSize;
  decltype(&HPDF_Page_TextWidth) textWidth;
  decltype(&HPDF_Page_TextOut) textOut;
  decltype(&HPDF_Page_MoveTextPos) moveTextPos;
  decltype(&HPDF_Page_SetTextMatrix) setTextMatrix;
  decltype(&HPDF_Page_ShowText) showText;
  decltype(&HPDF_Page_CreateURILinkAnnot) createUriLink;
  decltype(&HPDF_Page_SetRGBFill) setFillColour;
  decltype(&HPDF_Page_SetRGBStroke) setStrokeColour;
  decltype(&HPDF_Page_SetLineWidth) setLineWidth;
  decltype(&HPDF_Page_MoveTo) moveTo;
  decltype(&HPDF_Page_LineTo) lineTo;
  decltype(&HPDF_Page_Arc) arc;
  decltype(&HPDF_Page_Rectangle) rectangle;
  decltype(&HPDF_Page_Ellipse) ellipse;
  decltype(&HPDF_Page_Stroke) stroke;
  decltype(&HPDF_Page_FillStroke) fillStroke;
  decltype(&HPDF_Page_ClosePathStroke) closePathStroke;
  decltype(&HPDF_Page_ClosePathFillStroke) closePathFillStroke;
  decltype(&HPDF_LoadPngImageFromFile) loadPngFile;
  decltype(&HPDF_LoadPngImageFromMem) loadPngMemory;
  decltype(&HPDF_Page_DrawImage) drawImage;
};

// The routines; null when the library or one of them cannot be loaded.
const PdfLibrary* LoadPdfLibrary();
