// Window regions, handed to the window's backend, which shapes the window on its screen.
#include "platform/window/window_region.h"

#include "platform/base/lasterror.h"
#include "platform/window/window.h"
#include "platform/window/window_record.h"

namespace platform {

bool SetWindowEllipticRegion(HWND hwnd, const Rect& ellipse, bool redraw) {
  if (!LocalWindowRecord(hwnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  if (auto backend = GetWindowBackend(hwnd)) backend->RegionChanged(hwnd, ellipse);
  if (redraw) InvalidateRect(hwnd, nullptr, true);
  return true;
}

}  // namespace platform
