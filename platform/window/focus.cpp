// The focus window of each thread.
#include "platform/window/focus.h"

#include "platform/base/lasterror.h"
#include "platform/threads/waitable.h"
#include "platform/window/window.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct Focus {
  std::mutex mutex;
  std::map<uint32_t, HWND> ofThread;
};

Focus& TheFocus() {
  static Focus* focus = new Focus();
  return *focus;
}

}  // namespace

HWND SetFocus(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  const uint32_t thread = GetWindowThreadProcessId(hwnd, nullptr);
  HWND previous;
  {
    std::lock_guard<std::mutex> lock(TheFocus().mutex);
    HWND& held = TheFocus().ofThread[thread];
    previous = held;
    held = hwnd;
  }
  if (previous == hwnd) return previous;
  if (previous != 0 && IsWindow(previous)) SendMessage(previous, WM_KILLFOCUS, hwnd, 0);
  SendMessage(hwnd, WM_SETFOCUS, previous, 0);
  return previous;
}

HWND GetFocus() {
  HWND held = 0;
  {
    std::lock_guard<std::mutex> lock(TheFocus().mutex);
    auto found = TheFocus().ofThread.find(CurrentThreadId());
    if (found != TheFocus().ofThread.end()) held = found->second;
  }
  return IsWindow(held) ? held : 0;
}

}  // namespace platform
