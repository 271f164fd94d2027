// Laying out a scroll bar and finding what lies under the pointer on it.
#include "platform/gdi/scroll_bar_geometry.h"

#include <algorithm>

namespace platform {

namespace {

// How many positions the thumb can take: the range less all but one of the page's units.
int64_t Positions(const ScrollBarState& s) {
  int64_t page = std::max<int64_t>(int64_t{s.page} - 1, 0);
  return std::max<int64_t>(int64_t{s.max} - s.min - page, 0);
}

}  // namespace

ScrollBarLayout LayOutScrollBar(int32_t length, const ScrollBarState& state) {
  ScrollBarLayout layout;
  layout.length = std::max(length, 0);
  layout.arrow = std::min(kScrollBarThickness, layout.length / 2);
  const int32_t trough = layout.length - 2 * layout.arrow;
  const int64_t units = int64_t{state.max} - state.min + 1;
  if (trough < kMinimumThumb || units <= 1) return layout;
  int64_t size = state.page == 0 ? kScrollBarThickness : int64_t{trough} * state.page / units;
  layout.thumb_size = static_cast<int32_t>(std::clamp<int64_t>(size, kMinimumThumb, trough));
  int64_t positions = Positions(state);
  int64_t offset = int64_t{std::clamp(state.pos, state.min, state.max)} - state.min;
  int64_t travel = trough - layout.thumb_size;
  layout.thumb_start = layout.arrow + static_cast<int32_t>(positions > 0 ? std::min(offset, positions) * travel / positions : 0);
  return layout;
}

ScrollBarPart PartAt(const ScrollBarLayout& layout, int32_t along) {
  if (along < layout.arrow) return ScrollBarPart::kLineBack;
  if (along >= layout.length - layout.arrow) return ScrollBarPart::kLineForward;
  if (layout.thumb_size == 0) return along < layout.length / 2 ? ScrollBarPart::kPageBack : ScrollBarPart::kPageForward;
  if (along < layout.thumb_start) return ScrollBarPart::kPageBack;
  if (along >= layout.thumb_start + layout.thumb_size) return ScrollBarPart::kPageForward;
  return ScrollBarPart::kThumb;
}

int32_t PositionAt(const ScrollBarLayout& layout, const ScrollBarState& state, int32_t thumb_start) {
  const int64_t travel = layout.length - 2 * layout.arrow - layout.thumb_size;
  if (travel <= 0) return state.min;
  int64_t moved = std::clamp<int64_t>(int64_t{thumb_start} - layout.arrow, 0, travel);
  // The nearest position to where the thumb stands.
  return static_cast<int32_t>(state.min + (moved * Positions(state) + travel / 2) / travel);
}

}  // namespace platform
