// The headless screen: nothing is shown; the window's surface alone holds its picture.
#include <cstdlib>

#include "platform/gdi/screen.h"

namespace platform {
namespace {

// Discards what a window asks of its screen and reports no events back, so an owner can drive it
// through the same Screen calls as a real display, with no connection to wait on.
class HeadlessScreen final : public Screen {
 public:
  bool IsHeadless() const override { return true; }
  void Show(bool) override {}
  void SetTitle(std::string_view) override {}
  void Resize(int32_t, int32_t) override {}
  void Place(int32_t, int32_t) override {}
  void SetPopup(bool) override {}
  void SetIcon(const Bitmap&) override {}
  void Present(cairo_surface_t*, const Rect&) override {}
  void SetCursor(PointerShape) override {}
  void SetScrollBar(int32_t, const ScrollBarState&) override {}
  void SetMenuBar(const Bitmap&) override {}
  void SetCaret(const Rect&) override {}
  void SetShape(const Rect&) override {}
  int ConnectionFd() const override { return -1; }
  void ProcessEvents(cairo_surface_t*, const std::function<void(const ScreenEvent&)>&) override {}
};

}  // namespace

bool ScreenFromEnvironment() {
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as unset, while TARVO_HEADLESS counts by its presence alone: even set
  // to 0 it keeps windows off the display.
  return display && *display && !std::getenv("TARVO_HEADLESS");
}

std::unique_ptr<Screen> MakeHeadlessScreen() { return std::make_unique<HeadlessScreen>(); }

}  // namespace platform
