// What the window procedure reports on the command queue (menu and accelerator commands,
// click reports posted as commands, resizes), and the commands the window carries out
// itself.
#pragma once
#include <cstdint>

#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// Commands whose parameter is the report itself.
enum : int32_t {
  kCommandQueueParameter = 108,
  kCommandWithParameter = 121,
};

// Commands of the window's own.
enum : int32_t {
  kCommandFind = 101,
  kCommandPrint = 103,
  kCommandExit = 104,     // also reported when the user leaves a run that reports to a viewer
  kCommandDestroy = 107,
  kCommandToggleDisplay = 109,
};

// Bits of the second flag word that decide where and how commands are reported.
enum : uint32_t {
  kWf2CommandsWithParameter = 0x4000,
  kWf2EventsToParent = 0x4000000,
};

// The window whose command queue gets a window's size, mouse-move, mouse-up and click
// reports: its parent with window flags 2 0x4000000, else the window itself.
OWindow* EventWindow(OWindow* w);

// WM_COMMAND: the command id is wParam, its parameter lParam.
void WindowCommand(OWindow* w, platform::WPARAM wParam, platform::LPARAM lParam);
// WM_SIZE with the new client size in pixels.
void WindowResized(OWindow* w, int32_t width, int32_t height);

// The modal part of a command: while it runs, the window is busy (window flags 0x4000).
class BusyWindow {
 public:
  explicit BusyWindow(OWindow* w) : w_(w) { w_->flags |= kWfBusy; }
  ~BusyWindow() { w_->flags &= ~kWfBusy; }
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 private:
  OWindow* w_;
};

// The pages the window's items reach down to: extent bottom / page height + 1 (1 when the
// page height is 0).
int32_t WindowPageCount(const OWindow* w);
