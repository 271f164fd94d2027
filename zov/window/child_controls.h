// Child controls of interpreter windows: the control item's creation on the window thread,
// its removal, the window that has the focus, the colours the window gives its controls,
// and the procedure put in front of edit, list and combo boxes so that they report to the
// script's window.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// Private messages of the window thread.
enum : uint32_t {
  kMsgFocusWindow = 32780,    // answers the window that has the keyboard focus
  kMsgCreateControl = 32820,  // through the request channel: makes a control
  kMsgRemoveItem = 32821,     // through the request channel: removes a control's item
};

// What the script asked for: the window text and styles, and the place in twids.
struct ControlSpec {
  uint32_t ex_style = 0;
  std::string class_name;
  std::string text;
  uint32_t style = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t id = 0;
  uint32_t error = 0;  // set by the window thread when no control was made
};

// Adds a control item at the spec's place and has the window thread make the control; the
// control's handle, or 0 with spec.error set.
platform::HWND AddControlItem(OWindow* w, ControlSpec& spec);
// Has the window that owns the control remove the control's item (and with it the control).
void RemoveControlItem(platform::HWND control);

// The window messages of controls in the window procedure; true when handled.
bool ControlMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                    platform::LRESULT* result);
