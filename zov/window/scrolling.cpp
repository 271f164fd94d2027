// Scroll codes, scroll-bar positions, the wheel and touch panning.
#include "zov/window/scrolling.h"

#include <algorithm>
#include <cstdlib>

#include "platform/window/caret.h"
#include "platform/window/mouse.h"
#include "platform/window/scroll_bars.h"
#include "platform/window/window.h"
#include "zov/window/caret.h"
#include "zov/window/input_queues.h"
#include "zov/window/tip_window.h"
#include "zov/window/twids.h"
#include "zov/window/win32_numbers.h"

namespace {

// Child windows move along with the picture, and the strip a scroll uncovers is invalidated and
// erased.
constexpr uint32_t kScrollFlags = platform::SW_ERASE | platform::SW_INVALIDATE | platform::SW_SCROLLCHILDREN;
constexpr int32_t kLinesPerNotch = 3;

// The window moves by old minus new, so going from 100 to 130 shifts the picture up by 30 pixels.
// An unchanged position returns early, with no repaint and no bar update. The position is stored
// as given: keeping it in range is the caller's part.
void ScrollYTo(OWindow* w, int32_t y) {
  if (y == w->scroll_y) return;
  platform::ScrollWindowEx(w->hwnd, 0, SubInt32(w->scroll_y, y), kScrollFlags);
  w->scroll_y = y;
  UpdateVScrollBar(w);
}

void ScrollXTo(OWindow* w, int32_t x) {
  if (x == w->scroll_x) return;
  platform::ScrollWindowEx(w->hwnd, SubInt32(w->scroll_x, x), 0, kScrollFlags);
  w->scroll_x = x;
  UpdateHScrollBar(w);
}

// Where the thumb at a position of the range puts the origin over an extent, in twids.
int32_t ThumbTwids(int32_t position, int32_t extent, int32_t range) {
  // The product is taken in double because position times extent can overflow 32 bits. Position 50
  // of range 100 over 20000 twids gives (1000000 + 100) / 100 = 10001. The range must not be zero,
  // since extent / range is an integer division.
  return TruncToInt32((double(position) * extent + extent / range / 2) / range);
}

// The new scroll y for a vertical code; the present one when the code does not scroll.
int32_t VerticalTarget(OWindow* w, uint32_t code, int32_t position) {
  platform::GetScrollRange(w->hwnd, platform::SB_VERT, &w->v_range_min, &w->v_range_max);
  const int32_t y = w->scroll_y;
  const int32_t line = TwidsToPixelsY(w, w->line_height);
  const int32_t half = ClientArea(w).Height() / 2;
  switch (code) {
    case platform::SB_LINEUP:
      // The last step is cut to what is left: with a line of 20 pixels, 12 goes to 0, not to -8.
      return y <= 0 ? y : y - std::min(line, y);
    case platform::SB_LINEDOWN:
      // The limit is compared in twids while the step is in pixels; scrolling goes on only while
      // the top is more than a line above the end of the extent.
      return PixelsToTwidsY(w, y) < SubInt32(w->extent_bottom, w->line_height) ? AddInt32(y, line) : y;
    case platform::SB_PAGEUP:
      // A page is half the client height, so half of the old view stays visible.
      return y - std::min(half, y);
    case platform::SB_PAGEDOWN:
      return PixelsToTwidsY(w, y) < SubInt32(w->extent_bottom, PixelsToTwidsY(w, half)) ? AddInt32(y, half) : y;
    case platform::SB_THUMBPOSITION:
    case platform::SB_THUMBTRACK: {
      int32_t range = SubInt32(w->v_range_max, w->v_range_min);
      // An empty range keeps the present position, which also keeps zero out of the division in
      // ThumbTwids.
      return range > 0 ? TwidsToPixelsY(w, ThumbTwids(position, w->extent_bottom, range)) : y;
    }
    default:
      return y;
  }
}

int32_t HorizontalTarget(OWindow* w, uint32_t code, int32_t position) {
  platform::GetScrollRange(w->hwnd, platform::SB_HORZ, &w->h_range_min, &w->h_range_max);
  const int32_t x = w->scroll_x;
  const int32_t half = ClientArea(w).Width() / 2;
  switch (code) {
    case platform::SB_LINELEFT:
      return x <= 0 ? x : x - std::min(w->dpi_x, x);
    case platform::SB_LINERIGHT:
      return PixelsToTwidsX(w, x) < SubInt32(w->extent_right, PixelsToTwidsX(w, w->dpi_x)) ? AddInt32(x, w->dpi_x) : x;
    case platform::SB_PAGELEFT:
      return x - std::min(half, x);
    case platform::SB_PAGERIGHT:
      return PixelsToTwidsX(w, x) < SubInt32(w->extent_right, PixelsToTwidsX(w, half)) ? AddInt32(x, half) : x;
    case platform::SB_THUMBPOSITION:
    case platform::SB_THUMBTRACK: {
      int32_t range = SubInt32(w->h_range_max, w->h_range_min);
      // Here the divisor is the number of positions, range plus one, to agree with
      // UpdateHScrollBar: a bar of 0 to 99 divides by 100. That is why a range of zero is accepted
      // here but not for the vertical bar.
      return range >= 0 ? TwidsToPixelsX(w, ThumbTwids(position, w->extent_right, AddInt32(range, 1))) : x;
    }
    default:
      return x;
  }
}

}  // namespace

platform::Rect ClientArea(const OWindow* w) {
  platform::Rect client;
  platform::GetClientRect(w->hwnd, &client);
  return client;
}

// The caret stays hidden until the picture has moved and CaretToOutput has placed it again. Hides
// are counted, so each HideCaret needs its ShowCaret. The position matters only to the thumb
// codes.
void ScrollByCode(OWindow* w, uint32_t message, uint32_t code, int32_t position) {
  w->mouse_id = 0;
  platform::HideCaret(w->hwnd);
  if (message == platform::WM_VSCROLL) ScrollYTo(w, VerticalTarget(w, code, position));
  else ScrollXTo(w, HorizontalTarget(w, code, position));
  CaretToOutput(w);
  platform::ShowCaret(w->hwnd);
  if (w->flags2 & kWf2RepaintAfterScroll) platform::InvalidateRect(w->hwnd, nullptr, true);
  // The command is queued even when the code moved nothing, and once for every line step of a
  // wheel turn or of ScrollToShow.
  if (int32_t command = w->scroll_command) QueueCommand(w, {command});
}

// The thumb stands at the same share of the bar as the origin has of the extent, rounded: 5000 of
// 20000 twids on a bar of 0 to 100 gives 25. With no extent it goes to the end of the range.
void UpdateVScrollBar(OWindow* w) {
  platform::GetScrollRange(w->hwnd, platform::SB_VERT, &w->v_range_min, &w->v_range_max);
  int32_t position = w->v_range_max;
  if (w->extent_bottom > 0) {
    double range = double(w->v_range_max) - w->v_range_min;
    position = TruncToInt32(PixelsToTwidsY(w, w->scroll_y) / double(w->extent_bottom) * range + 0.5);
  }
  platform::SetScrollPos(w->hwnd, platform::SB_VERT, position);
}

void UpdateHScrollBar(OWindow* w) {
  platform::GetScrollRange(w->hwnd, platform::SB_HORZ, &w->h_range_min, &w->h_range_max);
  int32_t position = w->h_range_max;
  if (w->extent_right > 0) {
    double range = double(w->h_range_max) - w->h_range_min + 1;
    position = TruncToInt32(PixelsToTwidsX(w, w->scroll_x) / double(w->extent_right) * range + 0.5);
  }
  if (TwidsToPixelsX(w, w->scroll_x) == 0) position = 0;
  platform::SetScrollPos(w->hwnd, platform::SB_HORZ, position);
}

void UpdateScrollBars(OWindow* w) {
  UpdateVScrollBar(w);
  UpdateHScrollBar(w);
}

// Both y and height are in pixels, on the same scale as scroll_y. A target more than half a height
// outside the view is jumped to and lands half a height below the top: at scroll_y 1000 and height
// 400, y 1700 scrolls to 1500. Nearer ones are reached by line steps.
void ScrollToShow(OWindow* w, int32_t y, int32_t height) {
  if (y < w->scroll_y - height / 2 || y > w->scroll_y + height + height / 2) {
    ScrollYTo(w, y - height / 2);
    return;
  }
  // One line at a time, while a line still moves the view.
  for (int32_t before = INT32_MIN; w->scroll_y > y && w->scroll_y != before;) {
    // Remembering the position ends the loop when a line step is refused at the edge of the
    // extent; otherwise it would never finish.
    before = w->scroll_y;
    ScrollByCode(w, platform::WM_VSCROLL, platform::SB_LINEUP, 0);
  }
  for (int32_t before = INT32_MIN; w->scroll_y + height < y && w->scroll_y != before;) {
    before = w->scroll_y;
    ScrollByCode(w, platform::WM_VSCROLL, platform::SB_LINEDOWN, 0);
  }
}

void ScrollOriginTo(OWindow* w, int32_t x, int32_t y) {
  ScrollXTo(w, x);
  ScrollYTo(w, y);
}

void ScrollToLastPage(OWindow* w) {
  int32_t page = std::max(w->page_height, 1);
  // The start of the last page, by rounding the extent down: 25000 twids with pages of 10000 gives
  // 20000. The minimum page of 1 prevents a division by zero.
  ScrollYTo(w, TwidsToPixelsY(w, std::max(0, w->extent_bottom - w->extent_bottom % page)));
}

// The line below the output position must be on the screen: one line down when it is just
// below, a jump to the output position when it is further.
void KeepOutputInView(OWindow* w) {
  const int32_t height = ClientArea(w).Height();
  // How many pixels the point 200 twids under the output position lies past the lower edge. In a
  // client area 400 high, 50 means one line down and 500 means a jump.
  const int32_t below = TwidsToClientY(w, AddInt32(w->current_y, 200)) - height;
  if (below > height) {
    w->scroll_y = TwidsToPixelsY(w, w->current_y);
    UpdateVScrollBar(w);
    platform::InvalidateRect(w->hwnd, nullptr, true);
  } else if (below > 0) {
    ScrollByCode(w, platform::WM_VSCROLL, platform::SB_LINEDOWN, 0);
  }
}

// The wheel command is queued before any test, so it is sent even when the wheel does not scroll.
// False is answered only for a turn with Shift or Control held.
bool WheelTurned(OWindow* w, int32_t delta, uint32_t keys) {
  if (int32_t command = w->wheel_command) QueueCommand(w, {command, delta});
  if (w->flags2 & kWf2WheelDoesNotScroll) return true;
  if (keys & (platform::MK_SHIFT | platform::MK_CONTROL)) return false;
  HideTip(w);
  // Partial notches are carried over with the sign turned, positive meaning down. Three turns of
  // -50 add up to 150: one notch of 120 scrolls three lines and 30 is kept.
  int32_t remainder = w->wheel_remainder - delta;
  for (; std::abs(remainder) >= platform::WHEEL_DELTA; remainder += remainder < 0 ? platform::WHEEL_DELTA : -platform::WHEEL_DELTA) {
    uint32_t code = remainder < 0 ? platform::SB_LINEUP : platform::SB_LINEDOWN;
    for (int32_t i = 0; i < kLinesPerNotch; ++i) ScrollByCode(w, platform::WM_VSCROLL, code, 0);
  }
  w->wheel_remainder = static_cast<int16_t>(remainder);
  return true;
}

// The state is 0 when idle, 1 after the beginning and 2 once panning. The first pan message only
// records its y, so the view does not move until the second.
bool Gesture(OWindow* w, uint32_t kind, int32_t y) {
  switch (kind) {
    case platform::GID_BEGIN:
      w->gesture_y = y;
      w->gesture_state = 1;
      return true;
    case platform::GID_END:
      w->gesture_state = 0;
      return true;
    case platform::GID_PAN: {
      if (w->gesture_state == 1) {
        w->gesture_y = y;
        w->gesture_state = 2;
      } else if (w->gesture_state == 2) {
        // The distance is measured from where the pan started.
        int32_t lowest = std::max(0, TwidsToPixelsY(w, w->extent_bottom) - ClientArea(w).Height());
        // The view stops at the extent's end less one client height. That limit is never below 0,
        // as clamp needs ordered bounds even when the content is shorter than the window.
        int32_t target = std::clamp(AddInt32(w->scroll_y, SubInt32(w->gesture_y, y)), 0, lowest);
        ScrollYTo(w, target);
      }
      return true;
    }
    default:
      return false;
  }
}

bool ScrollMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  // The low 32 bits are read as signed, so 0xFFFFFFF6 arrives as -10.
  const auto dx = static_cast<int32_t>(static_cast<uint32_t>(wParam));
  const auto dy = static_cast<int32_t>(static_cast<uint64_t>(lParam));
  switch (message) {
    case kMsgScrollBy:
      platform::ScrollWindowEx(w->hwnd, dx, dy, platform::SW_INVALIDATE | platform::SW_SCROLLCHILDREN);
      w->scroll_x = AddInt32(w->scroll_x, dx);
      w->scroll_y = AddInt32(w->scroll_y, dy);
      if (dx) UpdateHScrollBar(w);
      if (dy) UpdateVScrollBar(w);
      platform::InvalidateRect(w->hwnd, nullptr, true);
      return true;
    case kMsgScrollToOrigin:
      // The offsets must be used before they are cleared, or the window would be moved by nothing.
      platform::ScrollWindowEx(w->hwnd, -w->scroll_x, -w->scroll_y, platform::SW_INVALIDATE | platform::SW_SCROLLCHILDREN);
      w->scroll_x = w->scroll_y = 0;
      UpdateScrollBars(w);
      platform::InvalidateRect(w->hwnd, nullptr, true);
      return true;
    case kMsgShiftPicture:
      // Only the pixels move; the scroll position and the bars keep their values.
      platform::ScrollWindowEx(w->hwnd, dx, dy, platform::SW_INVALIDATE | platform::SW_SCROLLCHILDREN);
      return true;
    default:
      return false;
  }
}
