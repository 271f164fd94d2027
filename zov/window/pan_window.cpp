// The pan window's class, pictures, cursors and window procedure.
#include "zov/window/pan_window.h"

#include <sys/epoll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/gdi/dc.h"
#include "platform/gdi/window_surface.h"
#include "platform/gdi/system_colours.h"
#include "platform/window/cursor.h"
#include "platform/window/event_loop.h"
#include "platform/window/message_hooks.h"
#include "platform/window/mouse.h"
#include "platform/window/scroll_bars.h"
#include "platform/window/surface_backend.h"
#include "platform/window/window.h"
#include "platform/window/window_region.h"

namespace {

constexpr char kClassName[] = "NrvPanClass";
constexpr uint64_t kPanTimer = 999;
constexpr uint32_t kPanPeriodMs = 25;
constexpr int32_t kPixelsPerUnit = 16;  // offset that scrolls one unit a tick
constexpr int32_t kPictureSize = 32;
// Posted by the event thread when the X display has something for the pan window.
constexpr uint32_t kScreenEventsMessage = platform::WM_APP + 0x3F01;

// Cursors by 3 x sign(dx) + sign(dy) + 4; the middle one is the neutral cursor of the bars.
constexpr uint32_t kCursors[3][9] = {
    {platform::kPanUpLeftCursor, platform::kPanLeftCursor, platform::kPanDownLeftCursor, platform::kPanUpCursor,
     platform::kPanNeutralCursor, platform::kPanDownCursor, platform::kPanUpRightCursor, platform::kPanRightCursor,
     platform::kPanDownRightCursor},
    {platform::kPanUpLeftCursor, platform::kPanLeftCursor, platform::kPanDownLeftCursor, platform::kPanUpCursor,
     platform::kPanNeutralSidewaysCursor, platform::kPanDownCursor, platform::kPanUpRightCursor,
     platform::kPanRightCursor, platform::kPanDownRightCursor},
    {platform::kPanUpLeftCursor, platform::kPanLeftCursor, platform::kPanDownLeftCursor, platform::kPanUpCursor,
     platform::kPanNeutralUpDownCursor, platform::kPanDownCursor, platform::kPanUpRightCursor,
     platform::kPanRightCursor, platform::kPanDownRightCursor},
};

struct PanState {
  platform::Bitmap picture;
  bool vertical = false;
  bool horizontal = false;
  platform::Point start;   // the press, in the parent's client pixels
  platform::Point offset;  // of the pointer from the start, 0 on an axis it does not scroll
  platform::Rect dead_zone;
  platform::Point last{INT32_MIN, INT32_MIN};
  bool moved = false;
  platform::HWND parent = 0;
  const uint32_t* cursors = nullptr;
  uint64_t hook = 0;
  std::unique_ptr<platform::WindowSurface> surface;
};

std::atomic<platform::HWND> pan_window{0};

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

PanState* StateOf(platform::HWND hwnd) {
  return reinterpret_cast<PanState*>(platform::GetWindowLongPtr(hwnd, platform::GWLP_USERDATA));
}

// The picture of the pan window: a grey disc with a dot in the middle and an arrow for each
// way it scrolls.
platform::Bitmap PanPicture(bool horizontal, bool vertical) {
  constexpr double kMiddle = kPictureSize / 2.0;
  platform::Bitmap picture(kPictureSize, kPictureSize, platform::SystemColour(platform::kColorWindow));
  auto arrow = [](int32_t along, int32_t across) {
    return along >= 4 && along < 10 && std::abs(across + 0.5) <= (along - 3.5) * 4 / 6.0;
  };
  for (int32_t y = 0; y < kPictureSize; ++y) {
    for (int32_t x = 0; x < kPictureSize; ++x) {
      double r = std::hypot(x + 0.5 - kMiddle, y + 0.5 - kMiddle);
      int32_t across_x = x - kPictureSize / 2, across_y = y - kPictureSize / 2;
      bool dark = r < 2.5 || (vertical && (arrow(y, across_x) || arrow(kPictureSize - 1 - y, across_x))) ||
                  (horizontal && (arrow(x, across_y) || arrow(kPictureSize - 1 - x, across_y)));
      if (dark) picture.SetPixel(x, y, 0);
      else if (r >= kMiddle - 1.5 && r < kMiddle) picture.SetPixel(x, y, 0x808080);
      else if (r < kMiddle) picture.SetPixel(x, y, 0xF0F0F0);
    }
  }
  return picture;
}

void Close(platform::HWND hwnd) { platform::DestroyWindow(hwnd); }

bool ClosesOnParentInput(uint32_t message) {
  switch (message) {
    case platform::WM_KEYDOWN: case platform::WM_CHAR: case platform::WM_SYSKEYDOWN:
    case platform::WM_LBUTTONDOWN: case platform::WM_RBUTTONDOWN: case platform::WM_MBUTTONDOWN:
    case platform::WM_MOUSEWHEEL: case platform::WM_KILLFOCUS:
      return true;
    default:
      return false;
  }
}

// First stage: the state, from the style's scroll bars and the creation point. A style
// with neither bar makes no window.
bool CreateState(platform::HWND hwnd, const platform::CreateStruct& create) {
  const uint32_t bars = platform::WS_VSCROLL | platform::WS_HSCROLL;
  if (!(create.style & bars)) return false;
  auto state = std::make_unique<PanState>();
  state->vertical = create.style & platform::WS_VSCROLL;
  state->horizontal = create.style & platform::WS_HSCROLL;
  state->picture = PanPicture(state->horizontal, state->vertical);
  state->cursors = kCursors[state->vertical && state->horizontal ? 0 : state->horizontal ? 1 : 2];
  state->start = {create.x, create.y};
  platform::SetWindowLongPtr(hwnd, platform::GWLP_USERDATA, reinterpret_cast<int64_t>(state.release()));
  // The bars only told which ways to pan; the window shows none.
  platform::SetWindowLongPtr(hwnd, platform::GWL_STYLE, create.style & ~bars);
  platform::ShowScrollBar(hwnd, platform::SB_HORZ, false);
  platform::ShowScrollBar(hwnd, platform::SB_VERT, false);
  return true;
}

// Second stage: the window takes its place and shape over the start point, shows without
// taking the focus, captures the mouse, starts panning and watches the parent's input.
void Start(platform::HWND hwnd, PanState* state, platform::HWND parent) {
  state->parent = parent;
  const int32_t width = state->picture.width(), height = state->picture.height();
  platform::Point centre = state->start;
  platform::ClientToScreen(parent, &centre);
  const int32_t left = centre.x - width / 2, top = centre.y - height / 2;
  state->surface = std::make_unique<platform::WindowSurface>(left, top, width, height,
                                                             platform::SystemColour(platform::kColorWindow));
  platform::SetWindowBackend(hwnd, std::make_shared<platform::SurfaceWindowBackend>(state->surface.get()));
  if (int fd = state->surface->screen().ConnectionFd(); fd >= 0) {
    platform::WatchFd(fd, EPOLLIN, [hwnd](uint32_t) { platform::PostMessage(hwnd, kScreenEventsMessage, 0, 0); });
  }
  platform::MoveWindow(hwnd, left, top, width, height, false);
  platform::SetWindowLongPtr(hwnd, platform::GWL_EXSTYLE,
                             platform::GetWindowLongPtr(hwnd, platform::GWL_EXSTYLE) | platform::WS_EX_TOPMOST);
  platform::ShowWindow(hwnd, platform::SW_SHOWNOACTIVATE);
  state->dead_zone = {state->start.x - width / 2, state->start.y - height / 2, state->start.x - width / 2 + width,
                      state->start.y - height / 2 + height};
  platform::SetWindowEllipticRegion(hwnd, {0, 0, width, height}, true);
  platform::SetCapture(hwnd);
  platform::SetTimer(hwnd, kPanTimer, kPanPeriodMs);
  state->hook = platform::SetGetMessageHook([hwnd, parent](const platform::Message& m) {
    if (m.hwnd == parent && ClosesOnParentInput(m.message)) Close(hwnd);
  });
  pan_window = hwnd;
}

// On a screen, exposed parts are put back and the pointer over the pan window is its input.
// The window never takes the focus: keys the screen gives it while the pointer is over it
// are the parent's.
void ProcessScreenEvents(platform::HWND hwnd, PanState* state) {
  const platform::HWND parent = state->parent;
  state->surface->screen().ProcessEvents(state->surface->surface(), [hwnd, parent](const platform::ScreenEvent& event) {
    if (event.kind == platform::ScreenEvent::Kind::kPointer) platform::PostScreenPointer(hwnd, event.pointer);
    if (event.kind == platform::ScreenEvent::Kind::kKey) platform::PostScreenKey(parent, event.key);
  });
}

void Paint(platform::HWND hwnd, PanState* state) {
  platform::PaintInfo paint = platform::BeginPaint(hwnd);
  {
    std::lock_guard<std::mutex> lock(state->surface->lock());
    platform::DeviceContext dc(state->surface->surface());
    const platform::Rect whole{0, 0, state->picture.width(), state->picture.height()};
    dc.StretchBitmap(state->picture, whole, whole, platform::kSrcCopy);
  }
  platform::EndPaint(hwnd);
  state->surface->Present(paint.area);
}

// The new position of a bar moved by `units`, within its range; its old one when it is
// not there.
int32_t Scrolled(platform::HWND parent, int32_t bar, int32_t units, int32_t* old) {
  platform::ScrollInfo info;
  info.mask = platform::SIF_RANGE | platform::SIF_POS;
  platform::GetScrollInfo(parent, bar, &info);
  *old = info.pos;
  return std::max(0, std::min(info.max, info.pos + units));
}

// One tick: the offset follows the pointer (none inside the dead zone or on an axis without
// a bar), and the parent scrolls a unit for every 16 pixels of it.
void Tick(PanState* state) {
  platform::Point p;
  platform::GetCursorPos(&p);
  platform::ScreenToClient(state->parent, &p);
  if (p != state->last) {
    state->last = p;
    const platform::Rect& zone = state->dead_zone;
    bool inside_x = p.x > zone.left && p.x < zone.right, inside_y = p.y > zone.top && p.y < zone.bottom;
    state->offset = {state->horizontal && !inside_x ? p.x - state->start.x : 0,
                     state->vertical && !inside_y ? p.y - state->start.y : 0};
    platform::SetCursor(platform::LoadCursor(state->cursors[3 * Sign(state->offset.x) + Sign(state->offset.y) + 4]));
  }
  int32_t old_x, old_y;
  int32_t x = Scrolled(state->parent, platform::SB_HORZ, state->offset.x / kPixelsPerUnit, &old_x);
  int32_t y = Scrolled(state->parent, platform::SB_VERT, state->offset.y / kPixelsPerUnit, &old_y);
  if (x == old_x && y == old_y) return;
  state->moved = true;
  const auto track = [](int32_t position) {
    return platform::MakeWParam(platform::SB_THUMBTRACK, static_cast<uint32_t>(position));
  };
  if (y != old_y) platform::SendMessage(state->parent, platform::WM_VSCROLL, track(y), 0);
  if (x != old_x) platform::SendMessage(state->parent, platform::WM_HSCROLL, track(x), 0);
}

void Destroyed(platform::HWND hwnd, PanState* state) {
  if (int fd = state->surface ? state->surface->screen().ConnectionFd() : -1; fd >= 0) platform::UnwatchFd(fd);
  platform::UnhookGetMessageHook(state->hook);
  platform::KillTimer(hwnd, kPanTimer);
  platform::HWND self = hwnd;
  pan_window.compare_exchange_strong(self, 0);
  platform::SetWindowLongPtr(hwnd, platform::GWLP_USERDATA, 0);
  if (platform::GetCapture() == hwnd) platform::ReleaseCapture();
  delete state;
}

platform::LRESULT PanWindowProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                platform::LPARAM lParam) {
  if (message == platform::WM_NCCREATE) {
    if (!CreateState(hwnd, *reinterpret_cast<platform::CreateStruct*>(lParam))) return 0;
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
  }
  PanState* state = StateOf(hwnd);
  if (!state) return platform::DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case platform::WM_CREATE:
      Start(hwnd, state, reinterpret_cast<platform::CreateStruct*>(lParam)->parent);
      return 0;
    case platform::WM_PAINT:
      Paint(hwnd, state);
      return 0;
    case platform::WM_ERASEBKGND:
      return 1;
    case kScreenEventsMessage:
      ProcessScreenEvents(hwnd, state);
      return 0;
    case platform::WM_TIMER:
      if (wParam == kPanTimer && state->parent) Tick(state);
      return 0;
    case platform::WM_MBUTTONUP:
      if (state->moved) Close(hwnd);
      return 0;
    // The wheel comes here too: the window layer sends it to the window holding the capture.
    case platform::WM_MOUSEWHEEL:
    case platform::WM_LBUTTONDOWN:
    case platform::WM_RBUTTONDOWN:
    case platform::WM_MBUTTONDOWN:
    case platform::WM_CAPTURECHANGED:
    case platform::WM_CANCELMODE:
      Close(hwnd);
      return 0;
    case platform::WM_NCDESTROY:
      Destroyed(hwnd, state);
      return 0;
    default:
      return platform::DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

bool OpenPanWindow(platform::HWND parent, bool vertical, bool horizontal, platform::Point press) {
  if (!vertical && !horizontal) return false;
  if (pan_window != 0) return false;
  // A second registration fails and changes nothing.
  platform::RegisterClass({kClassName, PanWindowProc, 0});
  uint32_t style = platform::WS_POPUP | platform::WS_CLIPSIBLINGS | (vertical ? platform::WS_VSCROLL : 0) |
                   (horizontal ? platform::WS_HSCROLL : 0);
  return platform::CreateWindowEx(platform::WS_EX_TOOLWINDOW, kClassName, "PanWnd", style, press.x, press.y, 0, 0,
                                  parent, 0, nullptr) != 0;
}

platform::HWND PanWindow() { return pan_window; }
