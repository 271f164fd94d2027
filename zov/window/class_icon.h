// The icon of the interpreter's window class: every window of the class shows it, those
// made later included.
#pragma once
#include "platform/gdi/bitmap.h"
#include "zov/window/owindow.h"

// Makes the icon the class icon and shows it on every window of the list.
void SetOWindowClassIcon(const platform::Bitmap& icon);

// Shows the class icon, when one was set, on a window whose surface was just made.
void ShowOWindowClassIcon(OWindow* w);
