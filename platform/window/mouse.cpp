// Mouse input routed to windows, capture, double clicks, and what GetCursorPos and
// GetAsyncKeyState answer.
#include "platform/window/mouse.h"

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"
#include "platform/threads/waitable.h"
#include "platform/window/menu_drawing.h"
#include "platform/window/per_thread.h"
#include "platform/window/window.h"
#include "platform/window/window_record.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

namespace {

struct Press {
  HWND hwnd = 0;
  MouseButton button = MouseButton::kLeft;
  Point point;
  uint32_t time = 0;
};

struct MouseState {
  std::mutex mutex;
  uint32_t buttons = 0;  // MK_ bits of the buttons held
  HWND pointerWindow = 0;
  Point pointerScreen;
  std::optional<Press> lastPress;  // the press a second one may make a double click of
};

MouseState& TheMouse() {
  static MouseState* state = new MouseState();
  return *state;
}

PerThread<HWND>& CaptureOfThread() {
  static auto* capture = new PerThread<HWND>();
  return *capture;
}

uint32_t ButtonBit(MouseButton button) {
  switch (button) {
    case MouseButton::kRight: return MK_RBUTTON;
    case MouseButton::kMiddle: return MK_MBUTTON;
    case MouseButton::kLeft: break;
  }
  return MK_LBUTTON;
}

uint32_t PressMessage(MouseButton button) {
  switch (button) {
    case MouseButton::kRight: return WM_RBUTTONDOWN;
    case MouseButton::kMiddle: return WM_MBUTTONDOWN;
    case MouseButton::kLeft: break;
  }
  return WM_LBUTTONDOWN;
}

bool WantsDoubleClicks(HWND hwnd) {
  auto record = LocalWindowRecord(hwnd);
  if (!record) return false;
  std::lock_guard<std::mutex> lock(WindowRecordsMutex());
  return (record->classStyle & CS_DBLCLKS) != 0;
}

// A press is a double click when it repeats the last press of the same button on the same
// window soon and near enough; the press after a double click starts afresh.
bool IsDoubleClick(MouseState& m, HWND target, MouseButton button, Point point, bool wanted) {
  uint32_t now = GetTickCount();
  bool twice = wanted && m.lastPress && m.lastPress->hwnd == target && m.lastPress->button == button &&
               now - m.lastPress->time <= kDoubleClickMs &&
               std::abs(point.x - m.lastPress->point.x) <= kDoubleClickDistance &&
               std::abs(point.y - m.lastPress->point.y) <= kDoubleClickDistance;
  if (twice) m.lastPress.reset();
  else m.lastPress = Press{target, button, point, now};
  return twice;
}

bool IsChildWindow(HWND hwnd) {
  return GetParent(hwnd) != 0 && (static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE)) & WS_CHILD) != 0;
}

// The visible, enabled control drawn into the window that lies under a point of its client
// area, the one made last on top, going down into controls within controls; the window
// itself when none does.
HWND ControlUnder(HWND hwnd, Point point) {
  HWND found = 0;
  for (HWND child : ProcessWindows()) {
    Rect place;
    if (GetParent(child) != hwnd || !IsChildWindow(child) || GetWindowBackend(child) || !IsWindowVisible(child) ||
        !IsWindowEnabled(child) || !GetWindowRect(child, &place)) {
      continue;
    }
    if (point.x >= place.left && point.x < place.right && point.y >= place.top && point.y < place.bottom) found = child;
  }
  if (found == 0) return hwnd;
  Rect place;
  GetWindowRect(found, &place);
  return ControlUnder(found, {point.x - place.left, point.y - place.top});
}

// Messages that carry a client point of the window they are for.
bool CarriesClientPoint(uint32_t message) {
  return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEWHEEL;
}

bool Contains(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Where a top-level window of this process stands in the stacking: top-most windows over
// the others, and among each the later made over the earlier (index in creation order).
int64_t StackingOf(HWND hwnd, int64_t index) {
  bool topmost = (static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_EXSTYLE)) & WS_EX_TOPMOST) != 0;
  return (topmost ? int64_t{1} << 32 : 0) + index;
}

// The visible top-level window of this process that lies under the screen point next below
// the window given; 0 when none does.
HWND WindowBeneath(HWND above, Point screen) {
  std::vector<HWND> windows = ProcessWindows();
  int64_t limit = -1;
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i] == above) limit = StackingOf(above, static_cast<int64_t>(i));
  }
  HWND found = 0;
  int64_t best = -1;
  for (size_t i = 0; i < windows.size(); ++i) {
    HWND hwnd = windows[i];
    Rect place;
    if (hwnd == above || IsChildWindow(hwnd) || !IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &place) ||
        !Contains(place, screen)) {
      continue;
    }
    int64_t stacking = StackingOf(hwnd, static_cast<int64_t>(i));
    if (stacking < limit && stacking > best) {
      best = stacking;
      found = hwnd;
    }
  }
  return found;
}

}  // namespace

bool PassMouseThrough(const Message& message) {
  if (!CarriesClientPoint(message.message) || message.hwnd == 0 || GetCapture() == message.hwnd) return false;
  Point screen{XOfLParam(message.lParam), YOfLParam(message.lParam)};
  if (!ClientToScreen(message.hwnd, &screen)) return false;
  LPARAM at = MakeLParam(static_cast<uint32_t>(screen.x), static_cast<uint32_t>(screen.y));
  if (SendMessage(message.hwnd, WM_NCHITTEST, 0, at) != HTTRANSPARENT) return false;
  HWND beneath = WindowBeneath(message.hwnd, screen);
  if (beneath == 0) return true;
  Point client = screen;
  ScreenToClient(beneath, &client);
  HWND target = ControlUnder(beneath, client);
  client = screen;
  ScreenToClient(target, &client);
  uint32_t kind = message.message;
  // A double click is two presses to a window whose class does not ask for double clicks.
  if ((kind == WM_LBUTTONDBLCLK || kind == WM_RBUTTONDBLCLK || kind == WM_MBUTTONDBLCLK) && !WantsDoubleClicks(target)) {
    kind -= 2;
  }
  InjectMessage(target, kind, message.wParam, MakeLParam(static_cast<uint32_t>(client.x), static_cast<uint32_t>(client.y)));
  return true;
}

// A window's menu bar lies above its client area.
bool ClientToScreen(HWND hwnd, Point* point) {
  Rect rect;
  if (!GetWindowRect(hwnd, &rect)) return false;
  point->x += rect.left;
  point->y += rect.top + (GetMenu(hwnd) ? kMenuBarHeight : 0);
  return IsChildWindow(hwnd) ? ClientToScreen(GetParent(hwnd), point) : true;
}

bool ScreenToClient(HWND hwnd, Point* point) {
  Point origin;
  if (!ClientToScreen(hwnd, &origin)) return false;
  point->x -= origin.x;
  point->y -= origin.y;
  return true;
}

bool PostMouseInput(HWND hwnd, const MouseInput& input) {
  if (!LocalWindowRecord(hwnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  Point screen = input.point;
  ClientToScreen(hwnd, &screen);
  const uint32_t thread = GetWindowThreadProcessId(hwnd, nullptr);
  MouseState& m = TheMouse();
  HWND target = CaptureOfThread().Get(thread);
  if (target == 0 || !IsWindow(target)) target = ControlUnder(hwnd, input.point);
  Point client = screen;
  ScreenToClient(target, &client);
  const bool doubleClicks = WantsDoubleClicks(target);
  if (input.kind == MouseInput::Kind::kPress) SetForegroundWindow(target);

  uint32_t message = WM_MOUSEMOVE;
  WPARAM wParam;
  LPARAM lParam = MakeLParam(static_cast<uint32_t>(client.x), static_cast<uint32_t>(client.y));
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.pointerWindow = hwnd;
    m.pointerScreen = screen;
    switch (input.kind) {
      case MouseInput::Kind::kMove:
        break;
      case MouseInput::Kind::kPress:
        m.buttons |= ButtonBit(input.button);
        message = PressMessage(input.button);
        if (IsDoubleClick(m, target, input.button, client, doubleClicks)) message += 2;
        break;
      case MouseInput::Kind::kRelease:
        m.buttons &= ~ButtonBit(input.button);
        message = PressMessage(input.button) + 1;
        break;
      case MouseInput::Kind::kWheel:
        message = WM_MOUSEWHEEL;
        lParam = MakeLParam(static_cast<uint32_t>(screen.x), static_cast<uint32_t>(screen.y));
        break;
    }
    wParam = input.keys | m.buttons;
    if (input.kind == MouseInput::Kind::kWheel) wParam = MakeWParam(static_cast<uint32_t>(wParam), static_cast<uint32_t>(input.wheelDelta));
  }
  return InjectMessage(target, message, wParam, lParam);
}

HWND SetCapture(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  HWND previous = CaptureOfThread().Exchange(GetWindowThreadProcessId(hwnd, nullptr), hwnd);
  if (previous != 0 && previous != hwnd) SendMessage(previous, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd));
  return previous;
}

bool ReleaseCapture() {
  HWND previous = CaptureOfThread().Take(CurrentThreadId());
  if (previous != 0) SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
  return true;
}

HWND GetCapture() {
  HWND held = CaptureOfThread().Get(CurrentThreadId());
  return IsWindow(held) ? held : 0;
}

bool GetCursorPos(Point* point) {
  std::lock_guard<std::mutex> lock(TheMouse().mutex);
  *point = TheMouse().pointerScreen;
  return true;
}

HWND PointerWindow() {
  std::lock_guard<std::mutex> lock(TheMouse().mutex);
  return TheMouse().pointerWindow;
}

int16_t GetAsyncKeyState(uint32_t virtualKey) {
  uint32_t bit = 0;
  if (virtualKey == VK_LBUTTON) bit = MK_LBUTTON;
  if (virtualKey == VK_RBUTTON) bit = MK_RBUTTON;
  if (virtualKey == VK_MBUTTON) bit = MK_MBUTTON;
  std::lock_guard<std::mutex> lock(TheMouse().mutex);
  return (TheMouse().buttons & bit) ? static_cast<int16_t>(0x8000) : 0;
}

}  // namespace platform
