// Scrolling the view over the display list: the scroll bars' messages and thumbs, keeping a
// line in view, the wheel and touch panning. Every scroll clears the window's mouse id and
// is reported to the script when it asked for a scroll command.
#pragma once
#include <cstdint>

#include "zov/window/owindow.h"

// WM_VSCROLL or WM_HSCROLL with a scroll code; position is the thumb's for SB_THUMBTRACK
// and SB_THUMBPOSITION.
void ScrollByCode(OWindow* w, uint32_t message, uint32_t code, int32_t position);
// The thumbs follow the scroll origin over the extent of the items.
void UpdateVScrollBar(OWindow* w);
void UpdateHScrollBar(OWindow* w);
void UpdateScrollBars(OWindow* w);
// Brings the pixel row y (of a line `height` pixels high) into view.
void ScrollToShow(OWindow* w, int32_t y, int32_t height);
// WM_MOUSEWHEEL: false when default processing should follow (Shift or Ctrl held).
bool WheelTurned(OWindow* w, int32_t delta, uint32_t keys);
// WM_GESTURE at a screen row; false for gestures left to default processing.
bool Gesture(OWindow* w, uint32_t kind, int32_t y);
