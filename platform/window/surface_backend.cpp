// The surface backend, window device contexts and screen pointer, key and focus events.
#include "platform/window/surface_backend.h"

#include "platform/window/cursor.h"
#include "platform/window/focus.h"
#include "platform/window/keyboard.h"
#include "platform/window/menu_drawing.h"
#include "platform/window/mouse.h"
#include "platform/window/popup_menu.h"
#include "platform/window/scroll_bars.h"

namespace platform {

namespace {

// Several ids share a shape: the neutral panning cursors use the sizing shapes, and an id not
// listed here becomes the arrow.
PointerShape ShapeOf(uint32_t cursor) {
  switch (cursor) {
    case IDC_IBEAM: return PointerShape::kIBeam;
    case IDC_WAIT: return PointerShape::kWait;
    case IDC_CROSS: return PointerShape::kCross;
    case IDC_SIZEALL: return PointerShape::kSizeAll;
    case IDC_SIZENS: return PointerShape::kSizeNS;
    case IDC_SIZEWE: return PointerShape::kSizeWE;
    case IDC_HAND:
    case kHandCursorResource: return PointerShape::kHand;
    case kPanNeutralCursor: return PointerShape::kSizeAll;
    case kPanNeutralSidewaysCursor: return PointerShape::kSizeWE;
    case kPanNeutralUpDownCursor: return PointerShape::kSizeNS;
    case kPanLeftCursor: return PointerShape::kLeft;
    case kPanRightCursor: return PointerShape::kRight;
    case kPanUpCursor: return PointerShape::kUp;
    case kPanDownCursor: return PointerShape::kDown;
    case kPanUpLeftCursor: return PointerShape::kUpLeft;
    case kPanUpRightCursor: return PointerShape::kUpRight;
    case kPanDownLeftCursor: return PointerShape::kDownLeft;
    case kPanDownRightCursor: return PointerShape::kDownRight;
    default: return PointerShape::kArrow;
  }
}

// Numbers other than 2 and 3 count as the left button. Moves and wheel turns pass through here
// too, so the button has meaning only together with the event's kind.
MouseButton ButtonOf(int32_t screenButton) {
  if (screenButton == 2) return MouseButton::kMiddle;
  if (screenButton == 3) return MouseButton::kRight;
  return MouseButton::kLeft;
}

// One table serves both bars, because the horizontal codes have the same values as the vertical
// ones: SB_LINEUP and SB_LINELEFT are both 0.
uint32_t ScrollCodeOf(ScrollBarAction::Kind kind) {
  switch (kind) {
    case ScrollBarAction::Kind::kLineBack: return SB_LINEUP;
    case ScrollBarAction::Kind::kLineForward: return SB_LINEDOWN;
    case ScrollBarAction::Kind::kPageBack: return SB_PAGEUP;
    case ScrollBarAction::Kind::kPageForward: return SB_PAGEDOWN;
    case ScrollBarAction::Kind::kTrack: return SB_THUMBTRACK;
    case ScrollBarAction::Kind::kDrop: return SB_THUMBPOSITION;
    case ScrollBarAction::Kind::kEnd: break;
  }
  return SB_ENDSCROLL;
}

}  // namespace

void SurfaceWindowBackend::CursorChanged(HWND, uint32_t cursor) { surface_->SetCursor(ShapeOf(cursor)); }

// The tracking position is not handed on; the surface gets the settled position only.
void SurfaceWindowBackend::ScrollBarChanged(HWND, int32_t bar, const ScrollInfo& info) {
  surface_->SetScrollBar(bar, {info.shown, info.min, info.max, info.page, info.pos});
}

// A headless screen shows no bar: its picture is not even drawn, so a run that shows
// nothing loads no font.
void SurfaceWindowBackend::MenuBarChanged(HWND hwnd) {
  if (surface_->screen().IsHeadless()) return;
  HMENU bar = GetMenu(hwnd);
  // A window without a menu passes an empty bitmap in place of a picture.
  surface_->SetMenuBar(bar ? MenuBarPicture(GetMenuItems(bar), HotMenuBarItem(hwnd)) : Bitmap());
}

// The surface's lock is held for the whole life of the context, so keep it short-lived: a second
// WindowDC on the same surface in the same thread would wait for itself. Without a surface the
// constructor stops early and valid() stays false.
WindowDC::WindowDC(HWND hwnd, const Rect& area) {
  auto backend = GetWindowBackend(hwnd);
  surface_ = backend ? backend->Surface() : nullptr;
  if (!surface_) return;
  lock_ = std::unique_lock<std::mutex>(surface_->lock());
  // Cuts the area to the picture: one reaching from 0,0 to 300,80 on a surface of 200 by 100 ends
  // at 200,80. The destructor presents this cut area.
  area_ = IntersectRects(area, {0, 0, surface_->width(), surface_->height()});
  dc_.emplace(surface_->surface());
  dc_->IntersectClipRect(area_);
}

WindowDC::~WindowDC() {
  if (!surface_) return;
  // The order matters: the context must end while the picture is still locked, and Present runs
  // with the lock released, so it can take that lock itself.
  dc_.reset();
  lock_.unlock();
  if (!area_.IsEmpty()) surface_->Present(area_);
}

void ShowAsPopup(HWND hwnd, WindowSurface* surface) {
  WindowClass windowClass;
  // If the class is not found, the test stops before reading its style and the popup has no
  // shadow.
  bool shadow = GetClassInfo(GetClassName(hwnd), &windowClass) && (windowClass.style & CS_DROPSHADOW);
  surface->SetPopup(shadow);
}

bool PostScreenPointer(HWND hwnd, const PointerEvent& event) {
  MouseInput input;
  input.point = {event.x, event.y};
  if (event.shift) input.keys |= MK_SHIFT;
  if (event.control) input.keys |= MK_CONTROL;
  input.button = ButtonOf(event.button);
  switch (event.kind) {
    case PointerEvent::Kind::kMove: input.kind = MouseInput::Kind::kMove; break;
    case PointerEvent::Kind::kPress: input.kind = MouseInput::Kind::kPress; break;
    case PointerEvent::Kind::kRelease: input.kind = MouseInput::Kind::kRelease; break;
    case PointerEvent::Kind::kWheel:
      input.kind = MouseInput::Kind::kWheel;
      // Whole notches become Windows' wheel units of 120, so -2 notches give -240.
      input.wheelDelta = event.notches * WHEEL_DELTA;
      break;
  }
  return PostMouseInput(hwnd, input);
}

bool PostScreenScroll(HWND hwnd, const ScrollBarAction& action) {
  uint32_t message = action.bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  // The code goes in the low word and the position in the high word: a thumb dropped at 40 gives
  // 40 * 65536 + 4 = 2621444. The zero lParam marks a window's standard bar, as on Windows.
  return PostMessage(hwnd, message, MakeWParam(ScrollCodeOf(action.kind), static_cast<uint32_t>(action.pos)), 0);
}

// A key without a virtual key of its own that types a character travels as VK_PACKET.
bool PostScreenKey(HWND hwnd, const KeyEvent& event) {
  KeyInput input{VirtualKeyOfKeysym(event.keysym), CharacterOfKeysym(event.text_keysym), event.down, event.alt};
  if (input.virtualKey == 0) input.virtualKey = VK_PACKET;
  // A key with neither a virtual key nor a character has nothing to tell the window, so it is not
  // posted.
  if (input.virtualKey == VK_PACKET && input.character == 0) return false;
  return PostKeyInput(hwnd, input);
}

// Losing the focus takes it from the window or whichever of its children holds it.
void ScreenFocusChanged(HWND hwnd, bool focused) {
  if (focused) {
    SetFocus(hwnd);
    return;
  }
  // Climbs from the focused window through its parents and clears the focus only on meeting hwnd.
  // If another top-level window has already taken the focus, a late loss event for this one leaves
  // it alone.
  for (HWND held = GetFocus(); held != 0; held = GetParent(held)) {
    if (held == hwnd) {
      SetFocus(0);
      return;
    }
  }
}

// The posted kinds are handled later from the queue, while focus changes and menu bar presses act
// at once, which is why this must run on the window's thread. The results of the posts are
// dropped.
void ForwardScreenEvent(HWND hwnd, const ScreenEvent& event) {
  switch (event.kind) {
    case ScreenEvent::Kind::kCloseRequested: PostMessage(hwnd, WM_CLOSE, 0, 0); break;
    case ScreenEvent::Kind::kPointer: PostScreenPointer(hwnd, event.pointer); break;
    case ScreenEvent::Kind::kScrollBar: PostScreenScroll(hwnd, event.scroll); break;
    case ScreenEvent::Kind::kKey: PostScreenKey(hwnd, event.key); break;
    case ScreenEvent::Kind::kFocus: ScreenFocusChanged(hwnd, event.focused); break;
    case ScreenEvent::Kind::kMenuBar: MenuBarPressed(hwnd, event.pointer.x); break;
    case ScreenEvent::Kind::kResized: break;
  }
}

}  // namespace platform
