// Scroll bars kept in the window records, and scrolling a window's client area.
#include "platform/window/scroll_bars.h"

#include "platform/base/lasterror.h"
#include "platform/window/window_record.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Keeps each window's horizontal and vertical bar state in its record and moves client content by
// an offset. The setters go through ChangeBar, which checks window and bar, edits the state under
// the records' lock and then passes a copy to the backend. Changes to range, page or position end
// with the position clamped to what the range and page allow. ScrollWindowEx does not touch the
// bars: it informs the backend, adjusts pending painting and, if asked, invalidates the uncovered
// strips and moves the children.
bool ValidBar(int32_t bar) { return bar == SB_HORZ || bar == SB_VERT; }

// The bar number later indexes record->bars, so it has to be checked here before any access.
std::shared_ptr<WindowRecord> RecordOrFail(HWND hwnd, int32_t bar) {
  auto record = LocalWindowRecord(hwnd);
  if (!record) {
    SetLastError(kErrorInvalidWindowHandle);
    return nullptr;
  }
  if (!ValidBar(bar)) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  return record;
}

// The highest position: the range's end less all but one of the page's units.
int32_t HighestPosition(const ScrollInfo& info) {
  // A range of 0 to 100 with a page of 10 gives 100 - 9 = 91, where the last page ends exactly at
  // 100. A page of 0 or 1 leaves 100. The 64-bit arithmetic keeps extreme values from overflowing.
  int64_t highest = int64_t{info.max} - std::max<int64_t>(int64_t{info.page} - 1, 0);
  // A page larger than the range would put the result below the minimum. Raising it to min also
  // keeps the bounds in ClampPosition in order, as std::clamp requires.
  return static_cast<int32_t>(std::max<int64_t>(highest, info.min));
}

int32_t ClampPosition(const ScrollInfo& info, int32_t pos) { return std::clamp(pos, info.min, HighestPosition(info)); }

// Changes a bar under the records' lock, then tells the backend what the bar is now.
template <typename Change>
bool ChangeBar(HWND hwnd, int32_t bar, const Change& change) {
  auto record = RecordOrFail(hwnd, bar);
  if (!record) return false;
  ScrollInfo now;
  std::shared_ptr<WindowBackend> backend;
  {
    std::lock_guard<std::mutex> lock(WindowRecordsMutex());
    change(record->bars[bar]);
    now = record->bars[bar];
    backend = record->backend;
  }
  // Called after the lock is released and with a copy, so a backend that reads the bar again does
  // not deadlock on the records' mutex.
  if (backend) backend->ScrollBarChanged(hwnd, bar, now);
  return true;
}

}  // namespace

ScrollInfo DefaultScrollInfo(bool shown) {
  ScrollInfo info;
  info.max = shown ? 100 : 0;
  info.shown = shown;
  return info;
}

bool GetScrollInfo(HWND hwnd, int32_t bar, ScrollInfo* info) {
  auto record = RecordOrFail(hwnd, bar);
  if (!record) return false;
  // The caller's mask is saved around the copy, which would otherwise overwrite it; it does not
  // select what is returned.
  uint32_t mask = info->mask;
  std::lock_guard<std::mutex> lock(WindowRecordsMutex());
  *info = record->bars[bar];
  info->mask = mask;
  return true;
}

// Changes only the parts named in the mask and answers the position after clamping, or 0 when the
// window or bar is invalid.
int32_t SetScrollInfo(HWND hwnd, int32_t bar, const ScrollInfo& info) {
  int32_t pos = 0;
  ChangeBar(hwnd, bar, [&](ScrollInfo& b) {
    if (info.mask & SIF_RANGE) {
      b.min = info.min;
      b.max = info.max;
    }
    if (info.mask & SIF_PAGE) b.page = info.page;
    if (info.mask & SIF_POS) b.pos = info.pos;
    if (info.mask & SIF_TRACKPOS) b.trackPos = info.trackPos;
    // Done last, against the new range and page, and even when no position was given: at position
    // 91, shrinking the range to 0 to 50 with a page of 10 moves it to 42.
    b.pos = ClampPosition(b, b.pos);
    pos = b.pos;
  });
  return pos;
}

bool GetScrollRange(HWND hwnd, int32_t bar, int32_t* min, int32_t* max) {
  ScrollInfo info;
  if (!GetScrollInfo(hwnd, bar, &info)) return false;
  *min = info.min;
  *max = info.max;
  return true;
}

bool SetScrollRange(HWND hwnd, int32_t bar, int32_t min, int32_t max) {
  return ChangeBar(hwnd, bar, [&](ScrollInfo& b) {
    b.min = min;
    b.max = max;
    b.pos = ClampPosition(b, b.pos);
  });
}

int32_t GetScrollPos(HWND hwnd, int32_t bar) {
  ScrollInfo info;
  return GetScrollInfo(hwnd, bar, &info) ? info.pos : 0;
}

// Answers the position before the change, unlike SetScrollInfo. A failure also gives 0.
int32_t SetScrollPos(HWND hwnd, int32_t bar, int32_t pos) {
  int32_t previous = 0;
  ChangeBar(hwnd, bar, [&](ScrollInfo& b) {
    previous = b.pos;
    b.pos = ClampPosition(b, pos);
  });
  return previous;
}

bool ShowScrollBar(HWND hwnd, int32_t bar, bool show) {
  return ChangeBar(hwnd, bar, [show](ScrollInfo& b) { b.shown = show; });
}

void SetScrollTrackPos(HWND hwnd, int32_t bar, int32_t trackPos) {
  ChangeBar(hwnd, bar, [&](ScrollInfo& b) { b.trackPos = ClampPosition(b, trackPos); });
}

bool ScrollWindowEx(HWND hwnd, int32_t dx, int32_t dy, uint32_t flags) {
  auto record = LocalWindowRecord(hwnd);
  if (!record) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  Rect client;
  std::shared_ptr<WindowBackend> backend;
  {
    std::lock_guard<std::mutex> lock(WindowRecordsMutex());
    // The client area in its own coordinates, starting at 0, 0.
    client = Rect{0, 0, record->rect.Width(), record->rect.Height()};
    backend = record->backend;
  }
  if (dx == 0 && dy == 0) return true;
  if (backend) backend->Scrolled(hwnd, dx, dy);
  // Comes before the strips are invalidated, so that their rectangles, already in final
  // coordinates, are not offset as well.
  record->queue->OffsetPaint(hwnd, dx, dy, client);
  if (flags & SW_INVALIDATE) {
    // The strips the picture left: along the side it moved away from.
    std::vector<Rect> uncovered;
    // In a client of 200 by 100, dy = -30 uncovers rows 70 to 100. The min and max keep a strip
    // within the client when the offset exceeds its size, so dx = 250 gives the full 200. A
    // diagonal scroll yields two strips that overlap in a corner.
    if (dx > 0) uncovered.push_back({0, 0, std::min(dx, client.right), client.bottom});
    if (dx < 0) uncovered.push_back({std::max(client.right + dx, 0), 0, client.right, client.bottom});
    if (dy > 0) uncovered.push_back({0, 0, client.right, std::min(dy, client.bottom)});
    if (dy < 0) uncovered.push_back({0, std::max(client.bottom + dy, 0), client.right, client.bottom});
    for (const Rect& r : uncovered) InvalidateRect(hwnd, &r, (flags & SW_ERASE) != 0);
  }
  if (flags & SW_SCROLLCHILDREN) {
    for (HWND child : EnumChildWindows(hwnd)) {
      // Deeper descendants are passed over; only direct children are moved by the offset.
      if (GetParent(child) != hwnd) continue;
      Rect r;
      if (GetWindowRect(child, &r)) MoveWindow(child, r.left + dx, r.top + dy, r.Width(), r.Height(), true);
    }
  }
  return true;
}

}  // namespace platform
