// Scrolling the view over the display list: the scroll bars' messages and thumbs, keeping a
// line or the output position in view, the keys that move the view, the wheel and touch
// panning. Every scroll by a bar's code clears the window's mouse id, takes the caret to the
// output position and is reported to the script when it asked for a scroll command.
#pragma once
#include <cstdint>

#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// Private messages by which the interpreter thread scrolls the window: wParam and lParam
// are dx and dy in pixels.
enum : uint32_t {
  kMsgScrollBy = 32782,       // the picture and the scroll origin move by (dx, dy)
  kMsgScrollToOrigin = 32784,  // back to the origin (0, 0)
  kMsgShiftPicture = 32785,   // the picture moves by (dx, dy), the origin stays
};
// The messages above; false for others.
bool ScrollMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);

// WM_VSCROLL or WM_HSCROLL with a scroll code; position is the thumb's for SB_THUMBTRACK
// and SB_THUMBPOSITION.
void ScrollByCode(OWindow* w, uint32_t message, uint32_t code, int32_t position);
// The thumbs follow the scroll origin over the extent of the items.
void UpdateVScrollBar(OWindow* w);
void UpdateHScrollBar(OWindow* w);
void UpdateScrollBars(OWindow* w);
// Brings the pixel row y (of a line `height` pixels high) into view.
void ScrollToShow(OWindow* w, int32_t y, int32_t height);
// The scroll origin moves to (x, y) pixels: the picture moves with it and the bars follow.
void ScrollOriginTo(OWindow* w, int32_t x, int32_t y);
// End: the view jumps to the top of the last page.
void ScrollToLastPage(OWindow* w);
// Window flags 0x80: the view moves down to the output position when it is below it.
void KeepOutputInView(OWindow* w);
// The client area in pixels.
platform::Rect ClientArea(const OWindow* w);
// WM_MOUSEWHEEL: false when default processing should follow (Shift or Ctrl held).
bool WheelTurned(OWindow* w, int32_t delta, uint32_t keys);
// WM_GESTURE at a screen row; false for gestures left to default processing.
bool Gesture(OWindow* w, uint32_t kind, int32_t y);
