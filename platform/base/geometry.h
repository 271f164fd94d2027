// Points and rectangles of pixels, device units or twids, shared by windows and drawing,
// and what two rectangles share or cover together.
#pragma once
#include <cstdint>

namespace platform {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// Right and bottom are outside the rectangle.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

// The part both rectangles cover; the all-zero rectangle when they share no pixel.
Rect IntersectRects(const Rect& a, const Rect& b);
// The smallest rectangle covering both; an empty one adds nothing, wherever it lies.
Rect UnionRects(const Rect& a, const Rect& b);
// Whether outer covers every pixel of inner.
bool RectCovers(const Rect& outer, const Rect& inner);

}  // namespace platform
