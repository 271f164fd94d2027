// Find: the window's modeless find dialog looks for its text in the text items, in display
// list order from after the last hit; a hit is selected and scrolled to an inch below the
// top of the window.
#pragma once
#include "zov/window/owindow.h"

// Command 101, on the window thread: opens the dialog unless it is open.
void OpenFindDialog(OWindow* w);
// The dialog's registered message: the next search, or the dialog ending. What it reads is
// the window's own find request, never an address the message carries.
void FindMessage(OWindow* w);
