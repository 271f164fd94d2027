// The geometry of a scroll bar drawn by a screen: two arrow buttons at its ends, the trough
// between them and the thumb in the trough, whose place and size show the position and the
// page within the range. All in pixels along the bar's length.
#pragma once
#include <cstdint>

namespace platform {

constexpr int32_t kScrollBarThickness = 17;
constexpr int32_t kMinimumThumb = 8;

// What a screen needs of a bar: the window layer's range, page and position.
struct ScrollBarState {
  bool shown = false;
  int32_t min = 0;
  int32_t max = 0;
  uint32_t page = 0;
  int32_t pos = 0;
  bool operator==(const ScrollBarState&) const = default;
};

struct ScrollBarLayout {
  int32_t length = 0;
  int32_t arrow = 0;        // each arrow button's length
  int32_t thumb_start = 0;  // from the bar's start; no thumb when its size is 0
  int32_t thumb_size = 0;
};

enum class ScrollBarPart { kLineBack, kPageBack, kThumb, kPageForward, kLineForward };

ScrollBarLayout LayOutScrollBar(int32_t length, const ScrollBarState& state);
// The part at a pixel along the bar.
ScrollBarPart PartAt(const ScrollBarLayout& layout, int32_t along);
// The position a thumb dragged to start at `thumb_start` stands for, within the range.
int32_t PositionAt(const ScrollBarLayout& layout, const ScrollBarState& state, int32_t thumb_start);

}  // namespace platform
