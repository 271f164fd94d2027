// The focus window of each thread.
#include "platform/window/focus.h"

#include "platform/base/lasterror.h"
#include "platform/threads/waitable.h"
#include "platform/window/per_thread.h"
#include "platform/window/window.h"

namespace platform {

namespace {

PerThread<HWND>& FocusOfThread() {
  static auto* focus = new PerThread<HWND>();
  return *focus;
}

}  // namespace

HWND SetFocus(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  HWND previous = FocusOfThread().Exchange(GetWindowThreadProcessId(hwnd, nullptr), hwnd);
  if (previous == hwnd) return previous;
  if (previous != 0 && IsWindow(previous)) SendMessage(previous, WM_KILLFOCUS, hwnd, 0);
  SendMessage(hwnd, WM_SETFOCUS, previous, 0);
  return previous;
}

HWND GetFocus() {
  HWND held = FocusOfThread().Get(CurrentThreadId());
  return IsWindow(held) ? held : 0;
}

}  // namespace platform
