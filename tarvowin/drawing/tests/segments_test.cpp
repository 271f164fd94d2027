// Segment geometry: slopes, boxes, where two lines meet, and a segment against a box.
#include <gtest/gtest.h>

#include "tarvowin/drawing/segments.h"

namespace {

// Pins down the results of the segment functions for upright, level and slanting segments, each
// written as x0, y0, x1, y1. Slopes come back as doubles, while intercepts are whole numbers
// truncated toward zero. The crossing tests give three results, 1, 0 and -1, so a caller must not
// treat every nonzero result as a hit.
TEST(Segments, SlopesAndIntercepts) {
  EXPECT_DOUBLE_EQ(SegmentSlope({0, 0, 4, 2}), 0.5);
  EXPECT_DOUBLE_EQ(SegmentNormalSlope({0, 0, 4, 2}), -2.0);
  EXPECT_EQ(SegmentIntercept({0, 1, 4, 3}), 1);
  EXPECT_EQ(SegmentIntercept({2, 0, 4, 3}), -3);
  EXPECT_EQ(SegmentIntercept({1, 0, 4, 1}), 0);  // -1/3 truncated
}

// The corners may come in either order, and the border belongs to the box: 10,0 is a corner and
// counts as inside.
TEST(Segments, PointsInASegmentsBoxEitherWayRound) {
  struct Case {
    int32_t x, y;
    Segment segment;
    bool inside;
  } cases[] = {
      {5, 5, {10, 10, 0, 0}, true},  {10, 0, {0, 10, 10, 0}, true}, {11, 5, {0, 0, 10, 10}, false},
      {5, -1, {0, 0, 10, 10}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PointInSegmentBox(c.x, c.y, c.segment), c.inside) << c.x << "," << c.y;
}

// 1 means the meeting point lies on both. -1 means it lies on the edge but beyond the segment: the
// slant and the level line meet at 4,4, and the segment ends at x = 3. 0 means it is off the edge,
// or that both run along one line.
TEST(Segments, WhereTwoLinesMeet) {
  struct Case {
    const char* what;
    Segment edge;
    Segment segment;
    int32_t crossing;
  } cases[] = {
      {"two uprights on one line", {0, 0, 0, 10}, {0, 0, 0, 10}, 0},
      {"two levels on one line", {0, 5, 10, 5}, {0, 5, 10, 5}, 0},
      {"upright and level cross", {5, 0, 5, 10}, {0, 3, 10, 3}, 1},
      {"level misses the upright's end", {5, 0, 5, 10}, {6, 3, 10, 3}, -1},
      {"upright stops short", {5, 0, 5, 2}, {0, 3, 10, 3}, 0},
      {"upright and slant", {5, 0, 5, 10}, {0, 0, 10, 20}, 1},
      {"level and slant", {0, 5, 10, 5}, {0, 0, 10, 10}, 1},
      {"slant and level", {0, 0, 10, 10}, {0, 4, 3, 4}, -1},
      {"slant and upright beyond it", {0, 0, 10, 10}, {20, 0, 20, 30}, 0},
      {"two slants", {0, 0, 10, 10}, {0, 10, 10, 0}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(SegmentsCross(c.edge, c.segment), c.crossing) << c.what;
}

// The segment from 2,2 to 8,8 gives -1 because its line meets the left edge at 0,0, outside the
// segment.
TEST(Segments, ASegmentAgainstABox) {
  const Segment box{0, 0, 10, 10};
  struct Case {
    const char* what;
    Segment segment;
    int32_t hit;
  } cases[] = {
      {"through the left edge", {-5, 5, 5, 5}, 1},
      {"inside, its line meets the left edge", {2, 2, 8, 8}, -1},
      {"far off, level", {20, 20, 30, 20}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SegmentHitsRect(c.segment, box), c.hit) << c.what;
}

}  // namespace
