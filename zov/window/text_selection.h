// The arrow keys move the selection between text items: left and right along a line, up
// within a column and down to the next line. The selected item's whole text is selected.
// Window thread; each takes the display lock.
#pragma once
#include "zov/window/owindow.h"

void SelectLeft(OWindow* w);
void SelectRight(OWindow* w);
// The view follows when the newly selected item's top is outside the client area.
void SelectUp(OWindow* w);
void SelectDown(OWindow* w);
