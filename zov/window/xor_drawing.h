// What the window draws outside of paint in exclusive-or, so that drawing it again removes
// it: outlines around the item under the mouse, the rubber band, and the guide line of an
// edge drag. Each draws on the window's picture through the window layer.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gdi/dc.h"
#include "zov/window/owindow.h"

// A twid rectangle or a polygon's points, framed with the outline pen (0x808080).
void XorRect(OWindow* w, int32_t left, int32_t top, int32_t right, int32_t bottom);
void XorPolygon(OWindow* w, const std::vector<platform::Point>& points);

// Draws the band again (removing it), makes it the rectangle between the press pixel and
// (x, y) (client pixels), and draws it.
void UpdateRubberBand(OWindow* w, int32_t x, int32_t y);
// The band's outline: four lines, or one when it has no width or no height.
void DrawBandOutline(platform::DeviceContext& dc, const platform::Rect& band);

// Draws a line across the client area at a twid point (horizontal or vertical), or removes
// the one drawn there; nothing with window flags 2 0x1.
void XorGuideLine(OWindow* w, platform::Point point, bool horizontal);
// Removes the guide line that is shown, in whichever window.
void EraseGuideLine();
// Forgets a window that goes away.
void ForgetGuideLineWindow(OWindow* w);
