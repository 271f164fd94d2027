// What the test kit can ask of an interpreter window over the control socket:
//   displaylist HWND   the window's display list, one line a cell and an item
//   queues HWND        what waits on the window's queues, taking nothing: the lines
//                      "keyboard B...", "mouse V..." and "command V..." (bytes, 32-bit values)
//   scroll HWND        "ok X Y": the window's scroll origin in pixels
//   messages HWND      the program's own messages (from WM_USER on) the window handled
//                      last, oldest first: one line "MESSAGE WPARAM LPARAM" each
#pragma once
#include <cstdint>

#include "platform/window/messages.h"

// Adds the commands (once per process).
void AddWindowControlCommands();

// Keeps a message the window handled for the "messages" command; the window's end forgets
// them.
void NoteHandledMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);
void ForgetHandledMessages(platform::HWND hwnd);
