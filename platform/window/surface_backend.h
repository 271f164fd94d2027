// Windows shown through a WindowSurface: the backend that keeps the surface in step with
// the window (size, visibility, scrolling, cursor, caret), drawing on a window outside of
// paint, and the screen's pointer, key and focus events as the window's input.
#pragma once
#include "platform/gdi/dc.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_surface.h"
#include "platform/window/window.h"

#include <memory>
#include <optional>

namespace platform {

class SurfaceWindowBackend : public WindowBackend {
 public:
  // The surface must outlive the window.
  explicit SurfaceWindowBackend(WindowSurface* surface) : surface_(surface) {}
  void Resized(HWND, int32_t width, int32_t height) override { surface_->Resize(width, height); }
  void Moved(HWND, int32_t x, int32_t y) override { surface_->Place(x, y); }
  void Shown(HWND, bool visible) override { surface_->Show(visible); }
  void Scrolled(HWND, int32_t dx, int32_t dy) override { surface_->Scroll(dx, dy); }
  void CursorChanged(HWND, uint32_t cursor) override;
  void ScrollBarChanged(HWND, int32_t bar, const ScrollInfo& info) override;
  void CaretChanged(HWND, const Rect& shown) override { surface_->SetCaret(shown); }
  void RegionChanged(HWND, const Rect& ellipse) override { surface_->SetShape(ellipse); }
  void MenuBarChanged(HWND hwnd) override;
  WindowSurface* Surface() override { return surface_; }

 private:
  WindowSurface* surface_;
};

// A device context on a window's picture outside of paint (rubber bands, XOR outlines),
// clipped to an area of the client; the area is shown on the screen when the context
// goes. valid() is false for a window without a picture.
class WindowDC {
 public:
  WindowDC(HWND hwnd, const Rect& area);
  ~WindowDC();
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;

  bool valid() const { return dc_.has_value(); }
  DeviceContext& dc() { return *dc_; }

 private:
  WindowSurface* surface_ = nullptr;
  Rect area_;
  std::unique_lock<std::mutex> lock_;
  std::optional<DeviceContext> dc_;
};

// The window's screen shows it as a popup (WindowSurface::SetPopup), with a drop shadow
// when its class has CS_DROPSHADOW.
void ShowAsPopup(HWND hwnd, WindowSurface* surface);

// A pointer event of the window's screen, posted as the window's mouse input.
bool PostScreenPointer(HWND hwnd, const PointerEvent& event);
// A scroll bar of the window's screen worked by the user, posted as WM_HSCROLL or WM_VSCROLL.
bool PostScreenScroll(HWND hwnd, const ScrollBarAction& action);
// A key of the window's screen, posted as key input; false for a key that is none of ours.
bool PostScreenKey(HWND hwnd, const KeyEvent& event);
// On the window's thread: the window's screen gave it the keyboard focus or took it away.
void ScreenFocusChanged(HWND hwnd, bool focused);
// On the window's thread: a close request, pointer, scroll bar, key or focus event of the
// window's screen becomes the window's input (a resize is left to the caller).
void ForwardScreenEvent(HWND hwnd, const ScreenEvent& event);

}  // namespace platform
