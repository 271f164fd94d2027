// Mouse input: pointer events become the messages of the window under the pointer, or of
// the window that captured the mouse on that window's thread. Double clicks are made here
// for classes with CS_DBLCLKS; the buttons held and the pointer's last place are kept for
// GetAsyncKeyState and GetCursorPos. The X display and the test kit both come through here.
#pragma once
#include "platform/window/messages.h"

#include <cstdint>

namespace platform {

enum class MouseButton { kLeft, kRight, kMiddle };

struct MouseInput {
  enum class Kind { kMove, kPress, kRelease, kWheel };
  Kind kind = Kind::kMove;
  MouseButton button = MouseButton::kLeft;
  Point point;             // client pixels of the window the input is for
  int32_t wheelDelta = 0;  // multiples of WHEEL_DELTA, positive away from the user
  uint32_t keys = 0;       // MK_SHIFT and MK_CONTROL held
};

// Queues the input's message for the window (or the capture window of its thread) as
// input; a press first activates that window (SetForegroundWindow). False when the window
// is not ours.
bool PostMouseInput(HWND hwnd, const MouseInput& input);

// On the window's thread as it takes a mouse message: a window that answers WM_NCHITTEST
// with HTTRANSPARENT lets it through to the window of this process beneath the point (the
// top-most ones above the others, then the later made above the earlier), which gets it as
// input; with none beneath it is dropped. True when the message went on or was dropped.
// Captured input and the wheel are not hit-tested.
bool PassMouseThrough(const Message& message);

// Capture belongs to the window's thread: while set, that thread's mouse input goes to it.
// SetCapture answers the thread's previous capture window; WM_CAPTURECHANGED tells the
// window that loses it.
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();

// Windows are placed by their rectangle: a top-level window's is on the screen, a child's
// in its parent's client area.
bool ClientToScreen(HWND hwnd, Point* point);
bool ScreenToClient(HWND hwnd, Point* point);
// The pointer's last place on the screen, as mouse input left it.
bool GetCursorPos(Point* point);
// The window the pointer was last over (0 before any mouse input).
HWND PointerWindow();
// Bit 0x8000 while the button (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON) is held.
int16_t GetAsyncKeyState(uint32_t virtualKey);

// The double-click limits: the second press within this time and this distance.
constexpr uint32_t kDoubleClickMs = 500;
constexpr int32_t kDoubleClickDistance = 2;

}  // namespace platform
