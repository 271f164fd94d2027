// Dialogs, message boxes and popup menus on the X display: when windows go to a screen
// (DISPLAY set, TARVO_HEADLESS not, and the display opens), every top-level window with a
// dialog frame, and every popup menu, gets a backing surface shown in an X window of its own, whose pointer, keys and focus
// become the window's input. Other windows keep whatever backend their makers attach.
#pragma once

namespace platform {

// True when dialogs are drawn on the X display; the first call that finds a usable display
// installs the window backend factory that makes them so.
bool DialogsOnScreen();

}  // namespace platform
