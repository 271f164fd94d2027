// The scroll bars of an X window, drawn by us along its right and bottom edges outside the
// client area: their state, their drawing, and the pointer working them (arrows and trough
// clicked, the thumb dragged). The X11 screen holds one; nothing else includes this file.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/screen.h"

namespace platform {

class X11ScrollBars {
 public:
  X11ScrollBars(Display* display, Window window, GC gc) : display_(display), window_(window), gc_(gc) {}

  // The client area starts this far down the window (below a menu bar); the bars are drawn
  // beside it. Pointer events come in client coordinates.
  void SetTop(int32_t top) { top_ = top; }
  // Changes a bar (0 bottom, 1 right); true when it was shown or hidden, which changes the
  // window's size.
  bool Set(int32_t bar, const ScrollBarState& state);
  // The X window's size around a client area, and the client area within a window size.
  void WindowSize(int32_t client_width, int32_t client_height, int32_t* width, int32_t* height) const;
  void ClientSize(int32_t width, int32_t height, int32_t* client_width, int32_t* client_height) const;
  void Draw(int32_t client_width, int32_t client_height);

  // Pointer events of the window: those on the bars (or during a press that began on one)
  // are taken, with the actions they make; the others are left to the client area.
  bool Takes(const PointerEvent& event, int32_t client_width, int32_t client_height) const;
  std::vector<ScrollBarAction> Handle(const PointerEvent& event, int32_t client_width, int32_t client_height);

 private:
  // The bar under a window point, with the point's place along it.
  std::optional<int32_t> BarAt(int32_t x, int32_t y, int32_t client_width, int32_t client_height, int32_t* along) const;
  ScrollBarLayout LayoutOf(int32_t bar, int32_t client_width, int32_t client_height) const;
  void Fill(uint32_t rgb, int32_t x, int32_t y, int32_t width, int32_t height);
  void DrawBar(int32_t bar, int32_t client_width, int32_t client_height);

  struct ThumbDrag {
    int32_t bar;
    int32_t grab;  // the pointer's distance from the thumb's start
    int32_t pos;
  };

  Display* display_;
  Window window_;
  GC gc_;
  ScrollBarState bars_[2];
  std::optional<int32_t> pressed_bar_;  // the bar the button went down on
  std::optional<ThumbDrag> drag_;
  int32_t top_ = 0;
};

}  // namespace platform
