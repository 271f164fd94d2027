// Plane geometry on the segments of drawing objects: slopes, where two segments' lines
// meet, and whether a segment crosses a box's edges. The renderer and the editor's hit
// tests use them.
#pragma once
#include <cstdint>

struct Segment {
  int32_t x0, y0, x1, y1;
};

double SegmentSlope(const Segment& s);
// The slope of the perpendicular.
double SegmentNormalSlope(const Segment& s);
// Where the segment's line meets x = 0, truncated.
int32_t SegmentIntercept(const Segment& s);
// Whether (x, y) lies within the segment's box, edges included.
bool PointInSegmentBox(int32_t x, int32_t y, const Segment& s);
// Where the lines of edge and segment meet: 0 outside the edge's box (or parallel upright
// or level lines), 1 inside both boxes, -1 inside the edge's box only.
int32_t SegmentsCross(const Segment& edge, const Segment& segment);
// The first non-zero crossing of the box's left, top, right and bottom edges; 0 when none.
int32_t SegmentHitsRect(const Segment& segment, const Segment& box);
