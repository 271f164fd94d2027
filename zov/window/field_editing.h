// Typing into the input field that has the focus: characters edit its value (the first one
// typed after the focus came replaces it), Backspace and Delete take from it, Tab and
// back-tab move along its row, Enter to the next row or to the field's enter command.
#pragma once
#include <cstdint>

#include "zov/window/owindow.h"

// Tab typed with Shift held.
constexpr uint8_t kBackTab = 14;

// WM_CHAR for the focus field (ESC excepted); false when no field has the focus. With
// window flags 2 0x80000 or 0x400000 control characters also reach the keyboard queue;
// with 0x400000 Tab, line feed and carriage return do nothing more.
bool TypeIntoFocusField(OWindow* w, uint8_t character);
// Delete: the focus field's value is emptied; false when no field has the focus.
bool ClearFocusField(OWindow* w);
