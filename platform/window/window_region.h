// Window regions: the part of a window that shows on the screen and takes the pointer there.
// A window shows whole until it is given a region; the regions windows take here are
// ellipses, each filling a rectangle of the window.
#pragma once
#include "platform/window/messages.h"

namespace platform {

// The window shows only the ellipse that fills the rectangle (window pixels); an empty
// rectangle shows the whole window again. With `redraw` the window is painted afresh.
// False for a window that is not ours.
bool SetWindowEllipticRegion(HWND hwnd, const Rect& ellipse, bool redraw);

}  // namespace platform
