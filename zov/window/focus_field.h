// The input field that has the keyboard focus: it takes the typed characters and is framed
// on a white ground. A click moves the focus to a field; selecting a text item takes it
// away. The caller holds the window's display lock.
#pragma once
#include "zov/window/display_list.h"

// The field becomes the focus field: its next character no longer replaces the value, and
// the output position moves to its caret.
void FocusField(OWindow* w, FieldData* field);
// No field has the focus; the output position moves to the end of the items.
void DropFocusField(OWindow* w);
