// Rectangle helpers.
#include "platform/base/geometry.h"

#include <algorithm>

namespace platform {

Rect IntersectRects(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Disjoint inputs leave crossed edges: spans 0-10 and 20-30 give left 20 and right 10.
  return r.IsEmpty() ? Rect{} : r;
}

Rect UnionRects(const Rect& a, const Rect& b) {
  // Without these checks an empty rectangle's position would stretch the result. When both are
  // empty, b comes back unchanged.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool RectCovers(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

}  // namespace platform
