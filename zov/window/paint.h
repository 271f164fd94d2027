// Painting: one function draws any display item on any device through a triple of twid
// converters; the window's paint walks the cells that meet the update area.
#pragma once
#include "platform/gdi/dc.h"
#include "zov/window/display_list.h"
#include "zov/window/twids.h"

void PaintItem(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& convert);

// Draws a page (from 1) of the loaded PDF document at a scale in pixels per point, white
// where the page has nothing; an empty bitmap when there is no such page. The PDF builtins
// install it; until then PDF page items draw nothing.
using PdfPageRenderer = platform::Bitmap (*)(int32_t page, double scale);
void SetPdfPageRenderer(PdfPageRenderer renderer);

// Paints the part of the window's client area (pixels) into its surface and shows it.
// Takes the paint lock and the display lock, so it never walks a list that is changing.
void PaintWindow(OWindow* w, const platform::Rect& update, bool erase);

// Paints what invalidation left waiting, if anything.
void PaintPending(OWindow* w);
