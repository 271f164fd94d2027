// The keyboard focus: each thread has one focus window, as on Windows. Changing it sends
// WM_KILLFOCUS to the window that loses it and WM_SETFOCUS to the one that takes it.
#pragma once
#include "platform/window/messages.h"

namespace platform {

// Gives the focus of the window's thread to the window; 0 takes the calling thread's focus
// away. Answers the window that had it.
HWND SetFocus(HWND hwnd);
// The calling thread's focus window (0: none).
HWND GetFocus();
// The focus window of a thread (0: none).
HWND GetThreadFocus(uint32_t thread);

}  // namespace platform
