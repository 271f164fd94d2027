// The pan window: a middle press in an interpreter window with scroll bars opens a small
// elliptic window at the pointer; while it is open the window scrolls towards the pointer,
// faster the farther the pointer is, and the cursor shows the way. It closes on the next
// press, key, wheel turn or loss of capture, and when the middle button is released after
// it has scrolled.
#pragma once
#include "platform/window/messages.h"

// Opens the pan window over the parent, centred on the press point (client pixels of the
// parent), for the scroll bars the parent has. False when it has neither, when a pan window
// is open already, or when the window cannot be made. Called on the parent's thread.
bool OpenPanWindow(platform::HWND parent, bool vertical, bool horizontal, platform::Point press);

// The pan window of the process, or 0 when none is open.
platform::HWND PanWindow();
