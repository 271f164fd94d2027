// What the test kit can ask of an interpreter window over the control socket:
//   displaylist HWND   the window's display list, one line a cell and an item
//   queues HWND        what waits on the window's queues, taking nothing: the lines
//                      "keyboard B...", "mouse V..." and "command V..." (bytes, 32-bit values)
//   scroll HWND        "ok X Y": the window's scroll origin in pixels
#pragma once

// Adds the commands (once per process).
void AddWindowControlCommands();
