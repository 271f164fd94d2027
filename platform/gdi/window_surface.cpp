// A window's backing surface and the screen that shows it.
#include "platform/gdi/window_surface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/gdi/graphics_library.h"
#include "platform/gdi/pixel_memory.h"

namespace platform {
namespace {

// The pixels come zeroed, so the background is their one and only fill.
cairo_surface_t* MakeSurface(int32_t width, int32_t height, Colour background) {
  // A size of zero or less becomes 1, so there is a pixel to draw on.
  cairo_surface_t* surface = MakeZeroedImageSurface(CAIRO_FORMAT_RGB24, std::max(1, width), std::max(1, height));
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, RedOf(background) / 255.0, GreenOf(background) / 255.0, BlueOf(background) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return surface;
}

// An X display that is configured but cannot be opened is reported on stderr and replaced by a
// headless screen, so the program goes on without visible windows.
std::unique_ptr<Screen> ScreenFor(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!ScreenFromEnvironment()) return MakeHeadlessScreen();
  std::unique_ptr<Screen> screen = MakeX11Screen("", x, y, width, height);
  if (screen) return screen;
  std::fprintf(stderr, "cannot show windows on the X display \"%s\"; running without a screen\n",
               std::getenv("DISPLAY"));
  return MakeHeadlessScreen();
}

}  // namespace

WindowSurface::WindowSurface(int32_t x, int32_t y, int32_t width, int32_t height, Colour background)
    : WindowSurface(ScreenFor(x, y, width, height), width, height, background) {}

// No pixels are allocated here; surface() does that on first use, from the clamped size and the
// background kept here.
WindowSurface::WindowSurface(std::unique_ptr<Screen> screen, int32_t width, int32_t height, Colour background)
    : screen_(std::move(screen)),
      width_(std::max(1, width)),
      height_(std::max(1, height)),
      background_(background) {}

WindowSurface::~WindowSurface() {
  // The screen goes first, so it is gone before the surface it has been presenting is destroyed.
  screen_.reset();
  if (surface_) cairo_surface_destroy(surface_);
}

// Takes no lock, because Show, Present and Snapshot call it with lock_ already held; outside
// callers hold lock() themselves. Resize destroys the old surface, so a pointer from here must not
// be kept once the lock is released.
cairo_surface_t* WindowSurface::surface() {
  if (!surface_) surface_ = MakeSurface(width_, height_, background_);
  return surface_;
}

void WindowSurface::Resize(int32_t width, int32_t height) {
  std::lock_guard<std::mutex> guard(lock_);
  width = std::max(1, width);
  height = std::max(1, height);
  // Compared after clamping, so a request for 0 x 0 on a 1 x 1 window changes nothing.
  if (width == width_ && height == height_) return;
  // Without a surface only the size is updated, and the later first use creates it at that size.
  if (surface_) {
    cairo_surface_t* larger = MakeSurface(width, height, background_);
    cairo_t* cr = cairo_create(larger);
    // The old picture keeps its top-left corner: growing leaves background to the right and below,
    // shrinking cuts those sides off.
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface_);
    surface_ = larger;
  }
  width_ = width;
  height_ = height;
  screen_->Resize(width, height);
}

void WindowSurface::Show(bool visible) {
  std::lock_guard<std::mutex> guard(lock_);
  if (visible == visible_) return;
  visible_ = visible;
  screen_->Show(visible);
  // surface() creates the pixels if nothing was drawn yet, so a new window shows its background.
  if (visible) screen_->Present(surface(), {0, 0, width_, height_});
}

// Uses only screen_ and none of the state under lock_, so it takes no lock, like the other plain
// forwarders here.
void WindowSurface::Place(int32_t x, int32_t y) { screen_->Place(x, y); }

void WindowSurface::SetPopup(bool drop_shadow) { screen_->SetPopup(drop_shadow); }

void WindowSurface::SetTitle(std::string_view cp1252) { screen_->SetTitle(cp1252); }

void WindowSurface::SetIcon(const Bitmap& icon) {
  std::lock_guard<std::mutex> guard(lock_);
  icon_ = icon.Copy();
  screen_->SetIcon(icon_);
}

Bitmap WindowSurface::Icon() {
  std::lock_guard<std::mutex> guard(lock_);
  return icon_.Copy();
}

void WindowSurface::Present(const Rect& area) {
  std::lock_guard<std::mutex> guard(lock_);
  screen_->Present(surface(), area);
}

void WindowSurface::Scroll(int32_t dx, int32_t dy) {
  std::lock_guard<std::mutex> guard(lock_);
  // An undrawn window is background all over, so there is nothing to move.
  if ((dx == 0 && dy == 0) || !surface_) return;
  // cairo must finish pending drawing before the pixels are touched directly, and be told of the
  // change afterwards through mark_dirty.
  cairo_surface_flush(surface_);
  unsigned char* pixels = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // The part that stays visible: a 40 x 30 window scrolled by (4, -2) keeps 36 x 28 pixels. A
  // distance as large as the window leaves nothing to copy.
  const int32_t width = width_ - std::abs(dx), height = height_ - std::abs(dy);
  if (width > 0 && height > 0) {
    // Moving right by 4 reads from column 0 and writes to column 4; moving left by 3 reads from 3
    // and writes to 0.
    const int32_t from_x = std::max(-dx, 0), to_x = std::max(dx, 0);
    // Rows are copied in the order that never overwrites a row before it is read.
    for (int32_t i = 0; i < height; ++i) {
      // Moving down starts at the bottom row, any other move at the top.
      int32_t row = dy > 0 ? height - 1 - i : i;
      int32_t from_y = row + std::max(-dy, 0), to_y = row + std::max(dy, 0);
      // In a purely horizontal scroll source and target overlap within one row, which memmove
      // allows and memcpy does not. Each pixel takes 4 bytes.
      std::memmove(pixels + to_y * stride + to_x * 4, pixels + from_y * stride + from_x * 4, size_t(width) * 4);
    }
  }
  cairo_surface_mark_dirty(surface_);
  screen_->Present(surface_, {0, 0, width_, height_});
}

void WindowSurface::SetCursor(PointerShape shape) { screen_->SetCursor(shape); }

void WindowSurface::SetScrollBar(int32_t bar, const ScrollBarState& state) { screen_->SetScrollBar(bar, state); }

void WindowSurface::SetMenuBar(const Bitmap& bar) { screen_->SetMenuBar(bar); }

void WindowSurface::SetShape(const Rect& ellipse) { screen_->SetShape(ellipse); }

// The old place gets its own pixels back, the new one the caret.
void WindowSurface::SetCaret(const Rect& caret) {
  std::lock_guard<std::mutex> guard(lock_);
  if (caret == caret_) return;
  const Rect old = caret_;
  caret_ = caret;
  // The screen learns the new caret before either area is presented, so redrawing the old place
  // does not bring the caret back there.
  screen_->SetCaret(caret);
  if (!old.IsEmpty()) screen_->Present(surface_, old);
  if (!caret.IsEmpty()) screen_->Present(surface_, caret);
}

Bitmap WindowSurface::Snapshot() {
  std::lock_guard<std::mutex> guard(lock_);
  Bitmap copy(width_, height_);
  cairo_t* cr = cairo_create(copy.surface());
  cairo_set_source_surface(cr, surface(), 0, 0);
  // Replaces the copy's pixels outright instead of blending with what the new bitmap holds.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

// Snapshot has released the lock by the time the file is written, so slow disk access does not
// block drawing.
bool WindowSurface::SavePng(const std::string& path) { return Snapshot().SavePng(path); }

}  // namespace platform
