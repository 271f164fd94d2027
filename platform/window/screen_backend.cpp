// The window backend of dialog frames and popup menus: a surface on an X window, its
// connection watched by the event loop, which posts kScreenEventsMessage to the window to
// have its events read on the window's own thread.
#include "platform/window/screen_backend.h"

#include <sys/epoll.h>

#include <memory>
#include <mutex>

#include "platform/gdi/system_colours.h"
#include "platform/gdi/window_surface.h"
#include "platform/window/event_loop.h"
#include "platform/window/popup_menu.h"
#include "platform/window/surface_backend.h"
#include "platform/window/window.h"

namespace platform {

namespace {

class ScreenWindowBackend : public SurfaceWindowBackend {
 public:
  ScreenWindowBackend(HWND hwnd, std::unique_ptr<WindowSurface> surface)
      : SurfaceWindowBackend(surface.get()), surface_(std::move(surface)), fd_(surface_->screen().ConnectionFd()) {
    if (fd_ >= 0) WatchFd(fd_, EPOLLIN, [hwnd](uint32_t) { PostMessage(hwnd, kScreenEventsMessage, 0, 0); });
  }
  ~ScreenWindowBackend() override {
    if (fd_ >= 0) UnwatchFd(fd_);
  }
  void Destroyed(HWND) override {
    if (fd_ >= 0) UnwatchFd(fd_);
    fd_ = -1;
  }
  void ScreenEventsArrived(HWND hwnd) override {
    surface_->screen().ProcessEvents(surface_->surface(), [hwnd](const ScreenEvent& event) { ForwardScreenEvent(hwnd, event); });
  }

 private:
  std::unique_ptr<WindowSurface> surface_;
  int fd_;
};

bool IsDialogFrame(HWND hwnd) {
  return GetParent(hwnd) == 0 && !(GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) &&
         (GetWindowLongPtr(hwnd, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
}

std::shared_ptr<WindowBackend> MakeScreenBackend(HWND hwnd) {
  Rect place;
  bool menu = GetClassName(hwnd) == kPopupMenuClass;
  if ((!menu && !IsDialogFrame(hwnd)) || !GetWindowRect(hwnd, &place)) return nullptr;
  auto screen = MakeX11Screen("", place.left, place.top, place.Width(), place.Height());
  if (!screen) return nullptr;
  auto surface = std::make_unique<WindowSurface>(std::move(screen), place.Width(), place.Height(),
                                                 SystemColour(menu ? kColorMenu : kColorButtonFace));
  if (menu) ShowAsPopup(hwnd, surface.get());
  else surface->SetTitle(GetWindowText(hwnd));
  return std::make_shared<ScreenWindowBackend>(hwnd, std::move(surface));
}

// One look at the display: a screen that cannot be made leaves every dialog unseen.
bool DisplayUsable() { return ScreenFromEnvironment() && MakeX11Screen("", 0, 0, 1, 1) != nullptr; }

}  // namespace

bool DialogsOnScreen() {
  static const bool on_screen = [] {
    if (!DisplayUsable()) return false;
    SetWindowBackendFactory(MakeScreenBackend);
    return true;
  }();
  return on_screen;
}

}  // namespace platform
