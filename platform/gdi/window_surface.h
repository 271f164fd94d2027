// One backing surface per window: everything a window shows is drawn into its own image
// surface, which its screen (headless or X11) shows. The surface is guarded by a lock
// because painting runs on the window's thread while others may read the picture. It is
// made when first drawn into or shown, so a window that never shows anything costs no
// pixels and loads no graphics library.
#pragma once
#include <cairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/types.h"

namespace platform {

class WindowSurface {
 public:
  // Picks the screen from the environment (ScreenFromEnvironment); when the X display
  // cannot be used a line goes to standard error and the window stays headless.
  WindowSurface(int32_t x, int32_t y, int32_t width, int32_t height, Colour background);
  // Shows the window on the screen given.
  WindowSurface(std::unique_ptr<Screen> screen, int32_t width, int32_t height, Colour background);
  ~WindowSurface();
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  // Held while drawing into the surface or reading it.
  std::mutex& lock() { return lock_; }
  // Made on first use, filled with the background; called with the lock held.
  cairo_surface_t* surface();
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  Screen& screen() { return *screen_; }
  bool visible() const { return visible_; }

  // Keeps the picture's top-left part; new parts take the background colour.
  void Resize(int32_t width, int32_t height);
  void Show(bool visible);
  // Where the screen shows the window, and as what (Screen::Place, Screen::SetPopup).
  void Place(int32_t x, int32_t y);
  void SetPopup(bool drop_shadow);
  void SetTitle(std::string_view cp1252);
  // Keeps a copy of the icon and shows it on the screen.
  void SetIcon(const Bitmap& icon);
  // A copy of the icon last set; empty when none was.
  Bitmap Icon();
  // Hands a freshly painted part to the screen.
  void Present(const Rect& area);
  // Moves the picture by (dx, dy) pixels; the uncovered part keeps its old pixels until
  // painted. Shown at once.
  void Scroll(int32_t dx, int32_t dy);
  void SetCursor(PointerShape shape);
  void SetScrollBar(int32_t bar, const ScrollBarState& state);
  void SetMenuBar(const Bitmap& bar);
  // The caret shown over the picture on the screen (client pixels; empty: none). Snapshots
  // leave it out: it is never drawn into the surface.
  void SetCaret(const Rect& caret);

  // The window shows only the ellipse that fills the rectangle (client pixels); an empty
  // one: all of it. Snapshots keep the whole picture.
  void SetShape(const Rect& ellipse);

  // A copy of the picture, taken under the lock.
  Bitmap Snapshot();
  bool SavePng(const std::string& path);

 private:
  std::unique_ptr<Screen> screen_;
  std::mutex lock_;
  cairo_surface_t* surface_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  Colour background_ = 0xFFFFFF;
  Bitmap icon_;
  bool visible_ = false;
  Rect caret_;
};

}  // namespace platform
