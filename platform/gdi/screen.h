// Where a window's backing surface is shown: nowhere (headless, the surface alone is the
// window's picture) or an X11 window on the display.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/scroll_bar_geometry.h"
#include "platform/gdi/types.h"

namespace platform {

// The pointer shapes a screen shows over a window.
enum class PointerShape {
  kArrow, kIBeam, kWait, kCross, kSizeAll, kSizeNS, kSizeWE, kHand,
  // Where a panned window moves: one way or diagonally.
  kLeft, kRight, kUp, kDown, kUpLeft, kUpRight, kDownLeft, kDownRight,
};

// The pointer on a window: moved, a button pressed or released (1 left, 2 middle, 3 right),
// or the wheel turned by notches (+1 away from the user, -1 towards).
struct PointerEvent {
  enum class Kind { kMove, kPress, kRelease, kWheel };
  Kind kind = Kind::kMove;
  int32_t button = 0;
  int32_t notches = 0;
  int32_t x = 0;  // client pixels
  int32_t y = 0;
  bool shift = false;
  bool control = false;
};

// The user working a scroll bar the screen draws: an arrow or the trough clicked, the thumb
// dragged (its position while tracking, then where it was dropped), and the end of it.
struct ScrollBarAction {
  enum class Kind { kLineBack, kLineForward, kPageBack, kPageForward, kTrack, kDrop, kEnd };
  Kind kind = Kind::kEnd;
  int32_t bar = 0;  // 0 the bottom (horizontal) bar, 1 the right (vertical) one
  int32_t pos = 0;  // with kTrack and kDrop
};

// A key going down or up on the window. `keysym` tells the key apart (its plain keysym;
// the keypad's as Num Lock makes it); `text_keysym` is what the display's layout makes of
// it with the modifiers held, which names the character typed.
struct KeyEvent {
  bool down = true;
  uint32_t keysym = 0;
  uint32_t text_keysym = 0;
  bool alt = false;
};

// What the screen reports back to the window's owner.
struct ScreenEvent {
  // kMenuBar: a button pressed on the menu bar, at pointer.x along it.
  enum class Kind { kCloseRequested, kResized, kPointer, kScrollBar, kKey, kFocus, kMenuBar };
  Kind kind;
  int32_t width = 0;  // of the client area
  int32_t height = 0;
  PointerEvent pointer = {};
  ScrollBarAction scroll = {};
  KeyEvent key = {};
  bool focused = false;  // kFocus: the window took the keyboard focus, or lost it
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual bool IsHeadless() const = 0;
  virtual void Show(bool visible) = 0;
  virtual void SetTitle(std::string_view cp1252) = 0;
  virtual void Resize(int32_t width, int32_t height) = 0;
  // Places the window's top-left corner at a point of the screen.
  virtual void Place(int32_t x, int32_t y) = 0;
  // Shows the window as a popup: where it is placed, without the window manager's frame,
  // over the other windows; with a drop shadow one falls along its right and bottom edges.
  virtual void SetPopup(bool drop_shadow) = 0;
  // The icon the window shows in its frame and task list.
  virtual void SetIcon(const Bitmap& icon) = 0;
  // Copies part of the surface to the screen.
  virtual void Present(cairo_surface_t* surface, const Rect& area) = 0;
  // The pointer's shape while it is over the window.
  virtual void SetCursor(PointerShape shape) = 0;
  // A scroll bar (0 bottom, 1 right) shown outside the client area, or hidden.
  virtual void SetScrollBar(int32_t bar, const ScrollBarState& state) = 0;
  // A menu bar shown in a strip of the picture's height above the client area, the picture
  // at its left and the bar's colour beyond; an empty picture shows none.
  virtual void SetMenuBar(const Bitmap& bar) = 0;
  // The caret drawn inverted over what is presented (client pixels; empty: none). Present
  // draws it over the parts it puts on the screen; the surface never holds it.
  virtual void SetCaret(const Rect& caret) = 0;
  // The window shows only the ellipse that fills the rectangle (client pixels); an empty
  // rectangle shows all of it. Headless, nothing shows, so there is nothing to shape.
  virtual void SetShape(const Rect& ellipse) = 0;
  // The connection a message loop waits on; -1 when there is none.
  virtual int ConnectionFd() const = 0;
  // Handles what the screen sent: exposed parts are presented again, the rest is reported.
  virtual void ProcessEvents(cairo_surface_t* surface, const std::function<void(const ScreenEvent&)>& report) = 0;
};

// True when windows go to the X display: DISPLAY is set and TARVO_HEADLESS is not.
bool ScreenFromEnvironment();

std::unique_ptr<Screen> MakeHeadlessScreen();
// An X11 window on the named display (empty: DISPLAY); null when the display cannot be opened
// or its visual cannot show 24-bit colour.
std::unique_ptr<Screen> MakeX11Screen(const std::string& display, int32_t x, int32_t y, int32_t width,
                                      int32_t height);

}  // namespace platform
