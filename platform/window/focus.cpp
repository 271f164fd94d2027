// The focus window of each thread.
#include "platform/window/focus.h"

#include "platform/base/lasterror.h"
#include "platform/threads/waitable.h"
#include "platform/window/per_thread.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// Keeps one focus window per thread and tells windows when it moves. SetFocus stores the new
// handle and then sends the messages; the getters answer 0 for a window that is gone.
PerThread<HWND>& FocusOfThread() {
  static auto* focus = new PerThread<HWND>();
  return *focus;
}

}  // namespace

HWND SetFocus(HWND hwnd) {
  if (hwnd != 0 && !IsWindow(hwnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  const uint32_t thread = hwnd != 0 ? GetWindowThreadProcessId(hwnd, nullptr) : CurrentThreadId();
  // Swapped before the messages, so a handler asking for the focus already sees the new window.
  HWND previous = FocusOfThread().Exchange(thread, hwnd);
  if (previous == hwnd) return previous;
  if (previous != 0 && IsWindow(previous)) SendMessage(previous, WM_KILLFOCUS, hwnd, 0);
  if (hwnd != 0) SendMessage(hwnd, WM_SETFOCUS, previous, 0);
  return previous;
}

HWND GetFocus() { return GetThreadFocus(CurrentThreadId()); }

HWND GetThreadFocus(uint32_t thread) {
  HWND held = FocusOfThread().Get(thread);
  return IsWindow(held) ? held : 0;
}

}  // namespace platform
