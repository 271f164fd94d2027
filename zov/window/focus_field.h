// The input field that has the keyboard focus: it takes the typed characters and is framed
// on a white ground. A click, Tab, back-tab, Enter and the arrow keys move the focus from
// field to field; selecting a text item or printing past the field takes it away. The
// caller holds the window's display lock; only FocusField may run off the window thread.
#pragma once
#include "zov/window/display_list.h"

// The field becomes the focus field: its next character no longer replaces the value, and
// the output position moves to its caret, kept in view.
void FocusField(OWindow* w, FieldData* field);
// No field has the focus: its frame is redrawn, and with window flags 0x400 the caret hides.
void LoseFocusField(OWindow* w);
// LoseFocusField, and the output position moves to the end of the items.
void DropFocusField(OWindow* w);

// Tab and back-tab: the next (or previous) field on the focus field's row of the first page
// takes the focus; at the row's end nothing changes.
void MoveFocusInRow(OWindow* w, bool forward);
// Enter: the first field of the nearest row below on the first page takes the focus, the
// leftmost of that row. Without one, a field with an enter command loses the focus, the
// output position goes to the bottom left of its box, and the command is answered for the
// caller to queue; -1 when there is none to queue.
int32_t EnterInFocusField(OWindow* w);
// Up and Down: the field above or below in the same column takes the focus, and the view
// follows it.
void MoveFocusInColumn(OWindow* w, bool up);

// The display item whose record the field is; null when none is.
DisplayItem* ItemOfField(OWindow* w, const FieldData* field);
