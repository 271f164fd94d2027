// What the test kit can ask of an interpreter window over the control socket:
//   displaylist HWND   the window's display list, one line a cell and an item
//   png HWND PATH      saves the window's picture as a PNG file
#pragma once

// Adds the commands (once per process).
void AddWindowControlCommands();
