// Painting: one function draws any display item on any device through a triple of twid
// converters; the window's paint walks the cells that meet the update area.
#pragma once
#include "platform/gdi/dc.h"
#include "zov/window/display_list.h"
#include "zov/window/twids.h"

void PaintItem(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& convert);

// Paints the part of the window's client area (pixels) into its surface and shows it.
// Takes the paint lock and the display lock, so it never walks a list that is changing.
void PaintWindow(OWindow* w, const platform::Rect& update, bool erase);

// Paints what invalidation left waiting, if anything.
void PaintPending(OWindow* w);
