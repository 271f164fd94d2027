// Each thread's cursor, handed to the backends of the thread's windows.
#include "platform/window/cursor.h"

#include "platform/base/lasterror.h"
#include "platform/threads/waitable.h"
#include "platform/window/window.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

constexpr uint32_t kErrorResourceNameNotFound = 1814;

struct Cursors {
  std::mutex mutex;
  std::map<uint32_t, HCURSOR> ofThread;
};

Cursors& TheCursors() {
  static Cursors* cursors = new Cursors();
  return *cursors;
}

bool KnownCursor(uint32_t id) {
  switch (id) {
    case IDC_ARROW: case IDC_IBEAM: case IDC_WAIT: case IDC_CROSS:
    case IDC_SIZEWE: case IDC_SIZENS: case IDC_SIZEALL: case IDC_HAND:
    case kHandCursorResource:
      return true;
    default:
      return false;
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
  HCURSOR previous;
  {
    std::lock_guard<std::mutex> lock(TheCursors().mutex);
    previous = TheCursors().ofThread[thread];
    TheCursors().ofThread[thread] = cursor;
  }
  if (cursor == previous || cursor == 0) return previous;
  for (HWND hwnd : ProcessWindows()) {
    if (GetWindowThreadProcessId(hwnd, nullptr) != thread) continue;
    if (auto backend = GetWindowBackend(hwnd)) backend->CursorChanged(hwnd, cursor);
  }
  return previous;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lock(TheCursors().mutex);
  auto found = TheCursors().ofThread.find(CurrentThreadId());
  return found == TheCursors().ofThread.end() ? 0 : found->second;
}

HCURSOR WindowCursor(HWND hwnd) {
  uint32_t thread = GetWindowThreadProcessId(hwnd, nullptr);
  std::lock_guard<std::mutex> lock(TheCursors().mutex);
  auto found = TheCursors().ofThread.find(thread);
  return found == TheCursors().ofThread.end() ? 0 : found->second;
}

}  // namespace platform
