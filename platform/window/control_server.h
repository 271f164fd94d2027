// The test kit's control socket: every process that uses the desktop serves "c<pid>.ctl" in
// the desktop folder, a stream socket of text lines, one request a line. A reply is any
// number of data lines and then "ok" (maybe followed by a value) or "error TEXT".
//   windows                  one line a window of the process: hwnd, parent, class, title,
//                            visible (tab-separated; handles in decimal), and for a control
//                            its state ("check N", "sel A B" or "sel N", then "focus 0|1")
//   post HWND MSG WPARAM LPARAM, send HWND MSG WPARAM LPARAM   ("ok RESULT" for send)
//   sendtext HWND MSG WPARAM TEXT   sends with lParam pointing at the text (escapes as type)
//   type HWND TEXT           types the text (\n \r \t \\ \xHH escapes) as key presses
//   key HWND VK [KEYS]       presses and releases one key; KEYS: shift, ctrl held around it
//   move HWND X Y [KEYS]     moves the pointer to X, Y (client pixels); KEYS: shift, ctrl
//   press HWND BUTTON X Y [KEYS], release HWND BUTTON X Y [KEYS]
//                            a mouse button (left, right, middle) goes down or up at X, Y
//   click HWND X Y [BUTTON]  presses and releases a button (default left) at X, Y
//   dblclick HWND X Y        two clicks of the left button in quick succession
//   wheel HWND X Y DELTA [KEYS]  turns the wheel (120 a notch, positive away from the user)
//   gesture HWND KIND X Y    a touch gesture (begin, pan, end) at X, Y
//   cursor HWND              "ok CURSOR": the cursor shown over the window
//   rect HWND                "ok LEFT TOP RIGHT BOTTOM": where the window is (a top-level
//                            window's on the screen, a child's in its parent's client area)
//   caret HWND               "ok X Y WIDTH HEIGHT SHOWN" of the caret the window owns
//                            (client pixels), "ok none" when it owns none
//   scrollbar HWND BAR       "ok MIN MAX PAGE POS SHOWN" of the bar (horz, vert)
//   menus                    one line an open popup menu: hwnd, then id:text per item
//   choose HWND ID           chooses the item of an open popup menu
//   png HWND PATH            saves the picture of a window that has one as a PNG file
//   timer HWND ID            makes the window's timer fire now
//   idle [MS]                waits until every thread owning windows waits for messages
//   boxes                    one line an open message box: hwnd, caption, text, buttons
//   answer HWND BUTTON       answers the box with a button (name or number)
//   beeps                    one line a beep the process recorded: frequency, duration
// Numbers are decimal or 0x-hex. Only processes of our own user are served.
// Modules add commands of their own with AddControlCommand.
#pragma once
#include <functional>
#include <string>

#include "platform/window/messages.h"

namespace platform {

// Starts serving (once); the process link starts it.
bool StartControlServer();

// A command "NAME HWND REST": the handler's reply is its data lines and the closing "ok" or
// "error TEXT" line. It runs on the server's thread.
using ControlCommand = std::function<std::string(HWND hwnd, const std::string& rest)>;
void AddControlCommand(const std::string& name, ControlCommand handler);

}  // namespace platform
