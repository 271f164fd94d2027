// A window's background graphic: a tuple of drawing elements painted after the display list.
// Handles are small squares around point tuples that the user drags with the mouse; the
// rectangles, lines and polygons that share those very tuples follow, and only the zones
// that use a moved point are painted again.
//   (1, P)                 handle: the 100 x 100 twid square centred on P = (x, y)
//   (2, red, green, blue, width)   from here on a solid pen (width in twids)
//   (3, red, green, blue)  from here on a solid brush
//   (4, P, Q)              rectangle with the corners P and Q
//   (5, P, Q)              line from P to Q
//   (6, P1, P2, ..., Pn)   polygon, filled by the alternate rule
// Elements of another kind or order are skipped.
#pragma once
#include <cstdint>

#include "platform/gdi/dc.h"
#include "zov/core/value.h"
#include "zov/window/owindow.h"

// On the interpreter thread: the non-empty tuple becomes the window's graphic, null removes
// it. Each handle's point is given integers of its own, so that dragging it writes only
// values no other result shares. The graphic stays a collector root while the window holds it.
void SetBackgroundGraphic(OWindow* w, RV graphic);

// Marks for painting (with erase) the area of each element of the tuple: a handle's square,
// the rectangle of a rectangle's or line's corners and a polygon's bounding box, the last
// two grown by a pixel on every side.
void InvalidateZones(OWindow* w, RV elements);

// Draws the graphic into the window's paint, over the twid area being painted. Called with
// the display lock held.
void PaintBackgroundGraphic(OWindow* w, platform::DeviceContext& dc, const TwidRect& area);

// The pointer moved to a client pixel with the left button up or down: handles are
// highlighted in exclusive-or while the pointer is over them and dragged while the button
// is held.
void BackgroundGraphicMouse(OWindow* w, int32_t x, int32_t y, bool left_down);
