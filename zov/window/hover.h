// The item under the mouse: highlighted (item flag 0x10), outlined in XOR when it was
// captured, its edges offered for dragging, its tooltip looked up, and the cursor chosen
// for it. One window of the process is the one hovered last; moving into another takes
// the highlight from it.
#pragma once
#include <cstdint>

#include "zov/window/owindow.h"

// The mouse moved to a client pixel; the newest mouse point (twids) is set already.
void TrackHover(OWindow* w, int32_t x, int32_t y);
// After the run has finished, the 100 ms tick chooses the cursor over the client area: the
// wait cursor in wait mode, the hand over a clickable item, else the arrow.
void SetFinishedCursor(OWindow* w);
// Paint first removes the XOR outlines around the hover item.
void RemovePendingOutlines(OWindow* w);
// The window goes away: it is no longer the one hovered last.
void ForgetHoverWindow(OWindow* w);
