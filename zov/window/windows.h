// The window system's global state: the list of window records and the current output
// window that adders, drawing builtins and printed values use.
#pragma once
#include <cstdint>

#include "zov/core/output.h"
#include "zov/window/owindow.h"

// The current output window, or null before the first window exists.
OWindow* CurrentOutputWindow();
void SetCurrentOutputWindow(OWindow* w);

// Puts a record at the head of the window list / takes it off.
void LinkOWindow(OWindow* w);
void UnlinkFromWindowList(OWindow* w);
OWindow* FirstOWindow();
// The window record of a window handle; null for a window that is no interpreter window.
OWindow* OWindowOfHandle(uint32_t hwnd);
// The window without a parent that the window belongs to.
OWindow* TopLevelWindow(OWindow* w);

// Output written while a window is the target: each text becomes a text item at the output
// position; a line feed moves down a line and a carriage return back to the indent.
class WindowSink : public OutputSink {
 public:
  void Write(const char* bytes, int32_t length) override;
  bool IsFile() const override { return false; }
  void Flush() override {}
  void MovePosition(bool line_feed, bool carriage_return) override;
};
