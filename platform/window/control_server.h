// The test kit's control socket: every process that uses the desktop serves "c<pid>.ctl" in
// the desktop folder, a stream socket of text lines, one request a line. A reply is any
// number of data lines and then "ok" (maybe followed by a value) or "error TEXT".
//   windows                  one line a window of the process: hwnd, parent, class, title,
//                            visible (tab-separated; handles in decimal)
//   post HWND MSG WPARAM LPARAM, send HWND MSG WPARAM LPARAM   ("ok RESULT" for send)
//   type HWND TEXT           types the text (\n \r \t \\ \xHH escapes) as key presses
//   key HWND VK              presses and releases one key
//   click HWND X Y           presses and releases the left mouse button at X, Y
//   timer HWND ID            makes the window's timer fire now
//   idle [MS]                waits until every thread owning windows waits for messages
//   boxes                    one line an open message box: hwnd, caption, text, buttons
//   answer HWND BUTTON       answers the box with a button (name or number)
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
