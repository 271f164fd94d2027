// Each thread's cursor, handed to the backends of the thread's windows.
#include "platform/window/cursor.h"

#include "platform/base/lasterror.h"
#include "platform/threads/waitable.h"
#include "platform/window/per_thread.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// Checks cursor numbers and keeps one cursor per thread. SetCursor swaps the calling thread's
// entry first, then tells the backend of each window that thread owns. GetCursor and WindowCursor
// read the same table, one by the calling thread and the other by the window's owner.
constexpr uint32_t kErrorResourceNameNotFound = 1814;

PerThread<HCURSOR>& CursorOfThread() {
  static auto* cursors = new PerThread<HCURSOR>();
  return *cursors;
}

bool KnownCursor(uint32_t id) {
  switch (id) {
    case IDC_ARROW: case IDC_IBEAM: case IDC_WAIT: case IDC_CROSS:
    case IDC_SIZEWE: case IDC_SIZENS: case IDC_SIZEALL: case IDC_HAND:
    case kHandCursorResource:
      return true;
    default:
      // The pan cursors are matched as one run, 104 to 114, so 107 passes and 115 does not.
      return id >= kPanLeftCursor && id <= kPanDownLeftCursor;
  }
}

}  // namespace

HCURSOR LoadCursor(uint32_t id) {
  if (KnownCursor(id)) return id;
  SetLastError(kErrorResourceNameNotFound);
  return 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
  const uint32_t thread = CurrentThreadId();
  HCURSOR previous = CursorOfThread().Exchange(thread, cursor);
  // A cursor of 0 is stored but not announced, and setting the same cursor again tells no backend.
  if (cursor == previous || cursor == 0) return previous;
  for (HWND hwnd : ProcessWindows()) {
    if (GetWindowThreadProcessId(hwnd, nullptr) != thread) continue;
    if (auto backend = GetWindowBackend(hwnd)) backend->CursorChanged(hwnd, cursor);
  }
  return previous;
}

HCURSOR GetCursor() { return CursorOfThread().Get(CurrentThreadId()); }

HCURSOR WindowCursor(HWND hwnd) { return CursorOfThread().Get(GetWindowThreadProcessId(hwnd, nullptr)); }

}  // namespace platform
