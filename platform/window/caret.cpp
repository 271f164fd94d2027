// Each thread's caret; the owner's backend hears of every change of what it shows.
#include "platform/window/caret.h"

#include "platform/base/lasterror.h"
#include "platform/threads/waitable.h"
#include "platform/window/per_thread.h"
#include "platform/window/window.h"

namespace platform {

namespace {

struct Caret {
  HWND owner = 0;
  Point at;
  int32_t width = 0;
  int32_t height = 0;
  int32_t hidden = 0;  // hidings not yet undone
};

PerThread<Caret>& CaretOfThread() {
  static auto* carets = new PerThread<Caret>();
  return *carets;
}

Rect RectOf(const Caret& c) { return {c.at.x, c.at.y, c.at.x + c.width, c.at.y + c.height}; }

// What the owner's backend shows: the caret's rectangle, or nothing.
Rect Shown(const Caret& c) { return c.owner != 0 && c.hidden == 0 ? RectOf(c) : Rect{}; }

void Tell(HWND hwnd, const Rect& shown) {
  if (auto backend = GetWindowBackend(hwnd)) backend->CaretChanged(hwnd, shown);
}

// Changes the calling thread's caret; false (last error 1400) when `change` refuses.
template <typename Change>
bool ChangeCaret(Change change) {
  const uint32_t thread = CurrentThreadId();
  const Caret before = CaretOfThread().Get(thread);
  Caret after = before;
  if (!change(after)) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  CaretOfThread().Exchange(thread, after);
  const Rect was = Shown(before), now = Shown(after);
  if (before.owner != 0 && before.owner != after.owner && !was.IsEmpty()) Tell(before.owner, {});
  if (after.owner != 0 && (now != was || before.owner != after.owner)) Tell(after.owner, now);
  return true;
}

// The caret belongs to the window (or, for 0, to any window of the thread).
bool Owns(const Caret& c, HWND hwnd) { return c.owner != 0 && (hwnd == 0 || hwnd == c.owner); }

}  // namespace

bool CreateCaret(HWND hwnd, int32_t width, int32_t height) {
  if (!IsWindow(hwnd) || GetWindowThreadProcessId(hwnd, nullptr) != CurrentThreadId()) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  return ChangeCaret([&](Caret& c) {
    c = Caret{hwnd, {}, width, height, 1};
    return true;
  });
}

bool DestroyCaret() {
  return ChangeCaret([](Caret& c) {
    if (c.owner == 0) return false;
    c = Caret{};
    return true;
  });
}

bool ShowCaret(HWND hwnd) {
  return ChangeCaret([hwnd](Caret& c) {
    if (!Owns(c, hwnd)) return false;
    if (c.hidden > 0) --c.hidden;
    return true;
  });
}

bool HideCaret(HWND hwnd) {
  return ChangeCaret([hwnd](Caret& c) {
    if (!Owns(c, hwnd)) return false;
    ++c.hidden;
    return true;
  });
}

bool SetCaretPos(int32_t x, int32_t y) {
  return ChangeCaret([x, y](Caret& c) {
    if (c.owner == 0) return false;
    c.at = {x, y};
    return true;
  });
}

bool GetCaretPos(Point* point) {
  Caret c = CaretOfThread().Get(CurrentThreadId());
  *point = c.at;
  return true;
}

std::optional<CaretView> WindowCaret(HWND hwnd) {
  Caret c = CaretOfThread().Get(GetWindowThreadProcessId(hwnd, nullptr));
  if (c.owner != hwnd || hwnd == 0) return std::nullopt;
  return CaretView{RectOf(c), c.hidden == 0};
}

}  // namespace platform
