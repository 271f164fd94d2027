// Rectangle helpers: what two rectangles share, what covers both, and whether one covers
// the other, with right and bottom outside as everywhere in the layer.
#include <gtest/gtest.h>

#include <utility>

#include "platform/base/geometry.h"

namespace {

using platform::Rect;

TEST(Geometry, IntersectionAndUnion) {
  struct Case {
    Rect a, b, intersection, union_;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, {0, 0, 20, 20}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, {0, 0, 10, 10}},
      // Rectangles that only touch share nothing.
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {}, {0, 0, 20, 10}},
      {{0, 0, 10, 10}, {30, 30, 40, 40}, {}, {0, 0, 40, 40}},
      // An empty rectangle adds nothing to a union, wherever it lies.
      {{0, 0, 10, 10}, {50, 50, 50, 60}, {}, {0, 0, 10, 10}},
      {{-5, -5, -5, -5}, {1, 2, 3, 4}, {}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    for (auto [a, b] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}}) {
      EXPECT_EQ(platform::IntersectRects(a, b), c.intersection);
      EXPECT_EQ(platform::UnionRects(a, b), c.union_);
    }
  }
}

TEST(Geometry, Covering) {
  struct Case {
    Rect outer, inner;
    bool covers;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}, true},
      {{0, 0, 10, 10}, {2, 2, 8, 8}, true},
      {{0, 0, 10, 10}, {2, 2, 11, 8}, false},
      {{0, 0, 10, 10}, {-1, 2, 8, 8}, false},
      {{2, 2, 8, 8}, {0, 0, 10, 10}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::RectCovers(c.outer, c.inner), c.covers);
}

}  // namespace
