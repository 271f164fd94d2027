// Keys in an interpreter window: typed characters and the escape sequences of special keys
// go to the keyboard queue; keys edit the focus field and move the focus between fields,
// move the selection between text items, and scroll the view. Navigation keys reach the
// script instead when window flags has 0x8000000 (and with flags 3 0x100 the arrows come
// as the codes 28 to 31). The process keeps whether Shift is held.
#pragma once
#include <cstdint>

#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// WM_KEYDOWN, WM_KEYUP, WM_CHAR and WM_SYSKEYDOWN; false for other messages and for those
// left to default processing.
bool KeyMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);

// 1 while a window has seen Shift go down and not yet come up, else 0.
int32_t ShiftFlag();
