// Segment geometry in integer drawing units. Slopes are doubles; the meeting point of two
// lines is truncated to whole units, as the editor's hit tests have always placed it.
#include "tarvowin/drawing/segments.h"

#include <algorithm>

#include "platform/base/arith.h"

namespace {

bool Between(int32_t v, int32_t a, int32_t b) { return std::min(a, b) <= v && v <= std::max(a, b); }

// The y of the segment's line at x, by integer interpolation between its end points.
int32_t LineYAt(const Segment& s, int32_t x) {
  const int64_t numerator = static_cast<int64_t>(s.y1) * (static_cast<int64_t>(s.x0) - x) +
                            static_cast<int64_t>(s.y0) * (static_cast<int64_t>(x) - s.x1);
  return static_cast<int32_t>(numerator / (static_cast<int64_t>(s.x0) - s.x1));
}

// The x where a slanted line reaches the height y, truncated.
int32_t XWhereLineMeets(const Segment& s, int32_t y) {
  return DoubleToInt32((static_cast<double>(y) - SegmentIntercept(s)) / SegmentSlope(s));
}

bool Upright(const Segment& s) { return s.x0 == s.x1; }
bool Level(const Segment& s) { return s.y0 == s.y1; }

}  // namespace

double SegmentSlope(const Segment& s) {
  return static_cast<double>(static_cast<int64_t>(s.y1) - s.y0) / static_cast<double>(static_cast<int64_t>(s.x1) - s.x0);
}

double SegmentNormalSlope(const Segment& s) {
  return static_cast<double>(static_cast<int64_t>(s.x0) - s.x1) / static_cast<double>(static_cast<int64_t>(s.y1) - s.y0);
}

int32_t SegmentIntercept(const Segment& s) { return DoubleToInt32(s.y0 - SegmentSlope(s) * s.x0); }

bool PointInSegmentBox(int32_t x, int32_t y, const Segment& s) { return Between(x, s.x0, s.x1) && Between(y, s.y0, s.y1); }

int32_t SegmentsCross(const Segment& a, const Segment& b) {
  int32_t x, y;
  if (Upright(a)) {
    if (Upright(b)) return 0;
    x = a.x0;
    y = Level(b) ? b.y0 : LineYAt(b, x);
  } else if (Level(a)) {
    if (Level(b)) return 0;
    y = a.y0;
    x = Upright(b) ? b.x0 : XWhereLineMeets(b, a.y0);
  } else if (Upright(b)) {
    x = b.x0;
    y = LineYAt(a, x);
  } else if (Level(b)) {
    y = b.y0;
    x = XWhereLineMeets(a, b.y0);
  } else {
    x = DoubleToInt32((static_cast<double>(SegmentIntercept(b)) - SegmentIntercept(a)) /
                      (SegmentSlope(a) - SegmentSlope(b)));
    y = LineYAt(a, x);
  }
  if (!PointInSegmentBox(x, y, a)) return 0;
  return PointInSegmentBox(x, y, b) ? 1 : -1;
}

int32_t SegmentHitsRect(const Segment& segment, const Segment& box) {
  const Segment edges[] = {{box.x0, box.y0, box.x0, box.y1},
                           {box.x0, box.y0, box.x1, box.y0},
                           {box.x1, box.y0, box.x1, box.y1},
                           {box.x0, box.y1, box.x1, box.y1}};
  for (const Segment& edge : edges)
    if (int32_t crossing = SegmentsCross(edge, segment)) return crossing;
  return 0;
}
