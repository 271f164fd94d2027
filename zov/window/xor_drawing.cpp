// Exclusive-or drawing on a window outside of paint.
#include "zov/window/xor_drawing.h"

#include <algorithm>
#include <mutex>

#include "platform/window/surface_backend.h"
#include "platform/window/window.h"
#include "zov/window/twids.h"

namespace {

// Draws outlines straight onto a window in exclusive-or mode, so that drawing the same shape again
// restores the pixels under it. XorRect and XorPolygon convert twids to client pixels and share
// XorOutline, which keeps no record of what is shown. The rubber band remembers its last rectangle
// in the window record, and the guide line is remembered in one locked record for the whole
// process, so that each can be erased later.
constexpr platform::Colour kOutlineGrey = 0x808080;
constexpr platform::Colour kBandGreen = 0x007F00;

struct GuideLine {
  std::mutex lock;
  OWindow* window = nullptr;  // where it is shown; null when none is
  platform::Point point;
  bool horizontal = false;
};

// Allocated once and not freed, so the lock stays usable by threads still running while the
// process's static objects are destroyed.
GuideLine& TheGuideLine() {
  static GuideLine* line = new GuideLine();
  return *line;
}

platform::Rect ClientRect(const OWindow* w) {
  platform::Rect client;
  platform::GetClientRect(w->hwnd, &client);
  return client;
}

// Right and bottom are exclusive, hence the + 1: points (2,3) and (5,3) give {2,3,6,4}. An empty
// list would leave the rectangle inverted, which XorOutline rules out before calling.
platform::Rect Bounds(const std::vector<platform::Point>& points) {
  platform::Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const platform::Point& p : points) {
    r = {std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x + 1), std::max(r.bottom, p.y + 1)};
  }
  return r;
}

// Draws the closed outline through the points with the pen in XOR.
void XorOutline(OWindow* w, const std::vector<platform::Point>& points, const platform::Pen& pen) {
  if (points.empty()) return;
  platform::WindowDC window(w->hwnd, Bounds(points));
  if (!window.valid()) return;
  platform::DeviceContext& dc = window.dc();
  dc.SelectPen(pen);
  dc.SetRop2(platform::kR2XorPen);
  std::vector<platform::Point> closed = points;
  // Polyline joins only consecutive points, so the first is repeated to draw the closing side.
  closed.push_back(points.front());
  dc.Polyline(closed);
}

void DrawGuideLine(OWindow* w, platform::Point point, bool horizontal) {
  platform::Rect client = ClientRect(w);
  // A strip one pixel thick across the client area: a horizontal line at pixel row 40 in a client
  // area 300 wide gives {0,40,300,41}.
  platform::Rect line = horizontal ? platform::Rect{0, TwidsToClientY(w, point.y), client.right, TwidsToClientY(w, point.y) + 1}
                                   : platform::Rect{TwidsToClientX(w, point.x), 0, TwidsToClientX(w, point.x) + 1, client.bottom};
  platform::WindowDC window(w->hwnd, line);
  if (!window.valid()) return;
  platform::DeviceContext& dc = window.dc();
  dc.SelectPen({platform::kPsSolid, 1, kBandGreen});
  dc.SetRop2(platform::kR2XorPen);
  dc.MoveTo(line.left, line.top);
  if (horizontal) dc.LineTo(line.right, line.top);
  else dc.LineTo(line.left, line.bottom);
}

}  // namespace

void XorRect(OWindow* w, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  int32_t l = TwidsToClientX(w, left), t = TwidsToClientY(w, top), r = TwidsToClientX(w, right),
          b = TwidsToClientY(w, bottom);
  // The right and bottom edges are exclusive: pixel columns 10 to 20 put the vertical sides at 10
  // and 19.
  XorOutline(w, {{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}}, {platform::kPsSolid, 1, kOutlineGrey});
}

void XorPolygon(OWindow* w, const std::vector<platform::Point>& points) {
  std::vector<platform::Point> client;
  client.reserve(points.size());
  for (const platform::Point& p : points) client.push_back({TwidsToClientX(w, p.x), TwidsToClientY(w, p.y)});
  XorOutline(w, client, {platform::kPsSolid, 1, kOutlineGrey});
}

void DrawBandOutline(platform::DeviceContext& dc, const platform::Rect& band) {
  dc.MoveTo(band.left, band.top);
  // A flat band gets a single stroke, because going round it would cover the same pixels twice and
  // the exclusive-or would cancel them.
  if (band.Width() == 0 || band.Height() == 0) {
    dc.LineTo(band.right, band.bottom);
    return;
  }
  dc.LineTo(band.right, band.top);
  dc.LineTo(band.right, band.bottom);
  dc.LineTo(band.left, band.bottom);
  dc.LineTo(band.left, band.top);
}

void UpdateRubberBand(OWindow* w, int32_t x, int32_t y) {
  // An emptied band was never drawn.
  const platform::Rect old = w->rubber_band;
  const bool drawn = !(old == platform::Rect{});
  // Ordering the corners lets the drag go in any direction from the press point.
  platform::Rect band{std::min(w->press_pixel.x, x), std::min(w->press_pixel.y, y), std::max(w->press_pixel.x, x),
                      std::max(w->press_pixel.y, y)};
  platform::Rect area{band.left, band.top, band.right + 1, band.bottom + 1};
  // The outline runs through its right and bottom edges, so both grow by one, and the area must
  // hold the old band as well as the new. A press at (10,10) with the old corner (30,20) and the
  // new one (20,40) gives {10,10,31,41}.
  if (drawn) area = platform::UnionRects(area, {old.left, old.top, old.right + 1, old.bottom + 1});
  w->rubber_band = band;
  platform::WindowDC window(w->hwnd, area);
  if (!window.valid()) return;
  platform::DeviceContext& dc = window.dc();
  dc.SelectPen({platform::kPsSolid, 1, kBandGreen});
  dc.SetRop2(platform::kR2XorPen);
  if (drawn) DrawBandOutline(dc, old);
  DrawBandOutline(dc, band);
}

void XorGuideLine(OWindow* w, platform::Point point, bool horizontal) {
  if (w->flags2 & kWf2NoGuideLines) return;
  GuideLine& guide = TheGuideLine();
  std::lock_guard<std::mutex> lock(guide.lock);
  DrawGuideLine(w, point, horizontal);
  // Drawing the remembered line again has just removed it, so nothing is left to remember; any
  // other line becomes the remembered one.
  bool erased = guide.window == w && guide.point == point && guide.horizontal == horizontal;
  guide.window = erased ? nullptr : w;
  guide.point = point;
  guide.horizontal = horizontal;
}

void EraseGuideLine() {
  GuideLine& guide = TheGuideLine();
  std::lock_guard<std::mutex> lock(guide.lock);
  if (!guide.window) return;
  DrawGuideLine(guide.window, guide.point, guide.horizontal);
  // Cleared so that a second call does not draw the line back.
  guide.window = nullptr;
}

void ForgetGuideLineWindow(OWindow* w) {
  GuideLine& guide = TheGuideLine();
  std::lock_guard<std::mutex> lock(guide.lock);
  // Drops the record without drawing, so a later EraseGuideLine does not use this window.
  if (guide.window == w) guide.window = nullptr;
}
