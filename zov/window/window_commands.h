// What the window procedure reports on the command queue: menu and accelerator commands,
// click reports posted as commands, and resizes.
#pragma once
#include <cstdint>

#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// Commands whose parameter is the report itself.
enum : int32_t {
  kCommandQueueParameter = 108,
  kCommandWithParameter = 121,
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
