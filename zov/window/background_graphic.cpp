// The background graphic: painting its elements, invalidating the zones that use a point,
// and the handles' hover highlight and dragging.
#include "zov/window/background_graphic.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/window/surface_backend.h"
#include "platform/window/window.h"
#include "zov/core/heap.h"
#include "zov/window/twids.h"
#include "zov/window/windows.h"

namespace {

// The first member of an element tuple, which decides the shape of the rest: a handle has one
// point, a pen three colour parts and a width, a brush three colour parts, a rectangle or line two
// points, a polygon at least three members after the kind. The painter skips elements that do not
// fit their shape.
enum : int32_t { kHandle = 1, kPen = 2, kBrush = 3, kRectangle = 4, kLine = 5, kPolygon = 6 };

constexpr int32_t kHandleHalf = 50;  // twids from a handle's point to its square's edges
constexpr platform::Colour kStartPen = 0x007F00;
constexpr platform::Colour kHighlight = 0xBFFFFF;  // the highlight pen and the light brush

int32_t KindOf(const std::vector<RV>& element) {
  // Gives 0, which matches no kind, for an empty tuple or a first member that is no integer, so
  // callers need no check of their own.
  return !element.empty() && element[0]->type == REF_RV ? IntegerOf(element[0]) : 0;
}

// A point tuple of two integers; a polygon's points may carry more members after them.
std::optional<platform::Point> PointOf(RV point, bool more_allowed = false) {
  std::vector<RV> xy = TupleElements(point);
  if (xy.size() < 2 || (xy.size() > 2 && !more_allowed) || xy[0]->type != REF_RV || xy[1]->type != REF_RV)
    return std::nullopt;
  return platform::Point{IntegerOf(xy[0]), IntegerOf(xy[1])};
}

// A colour from three integer members starting at `first`; false when one is no integer.
bool ColourOf(const std::vector<RV>& element, size_t first, platform::Colour* colour) {
  // The caller has checked that first + 2 is a valid index. The first part lands in the lowest
  // byte: 255, 128, 0 gives 255 + 32768 = 33023, or 0x0080FF.
  for (size_t i = first; i < first + 3; ++i)
    if (element[i]->type != REF_RV) return false;
  *colour = static_cast<platform::Colour>(IntegerOf(element[first])) +
            static_cast<platform::Colour>(IntegerOf(element[first + 1])) * 256 +
            static_cast<platform::Colour>(IntegerOf(element[first + 2])) * 65536;
  return true;
}

TwidRect HandleSquare(platform::Point p) {
  return {p.x - kHandleHalf, p.y - kHandleHalf, p.x + kHandleHalf, p.y + kHandleHalf};
}

TwidRect Normalised(platform::Point a, platform::Point b) {
  // The two points may be any opposite corners: (300, 50) and (100, 200) give left 100, top 50,
  // right 300, bottom 200.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

platform::Rect ClientRect(const OWindow* w, const TwidRect& r) {
  return {TwidsToClientX(w, r.left), TwidsToClientY(w, r.top), TwidsToClientX(w, r.right),
          TwidsToClientY(w, r.bottom)};
}

platform::Rect Grown(const platform::Rect& r, int32_t by) {
  return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

bool Meets(const TwidRect& a, const TwidRect& b) { return !platform::IntersectRects(a, b).IsEmpty(); }

bool Contains(const TwidRect& r, platform::Point p) {
  // Left and top edges belong to the rectangle, right and bottom do not: a handle at 100 is hit
  // from 50 to 149.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A polygon's points; members that are no point are left out.
std::vector<platform::Point> PolygonPoints(const std::vector<RV>& element) {
  std::vector<platform::Point> points;
  for (size_t i = 1; i < element.size(); ++i)
    if (auto p = PointOf(element[i], true)) points.push_back(*p);
  return points;
}

bool IsPolygon(const std::vector<RV>& element) {
  // Only the first point is tested for being a tuple; PolygonPoints later drops members that are
  // no point, so fewer than three points may remain.
  return KindOf(element) == kPolygon && element.size() >= 4 && element[1]->type == TUPLE_RV;
}

// The client pixels an element covers; none for elements that draw nothing of their own.
std::optional<platform::Rect> ZoneOf(const OWindow* w, const std::vector<RV>& element) {
  int32_t kind = KindOf(element);
  if (kind == kHandle && element.size() == 2) {
    if (auto p = PointOf(element[1])) return ClientRect(w, HandleSquare(*p));
  } else if ((kind == kRectangle || kind == kLine) && element.size() == 3) {
    auto p = PointOf(element[1]), q = PointOf(element[2]);
    // A horizontal or vertical line has no height or width of its own; the extra pixel on each
    // side gives it a zone that is not empty.
    if (p && q) return Grown(ClientRect(w, Normalised(*p, *q)), 1);
  } else if (IsPolygon(element)) {
    std::vector<platform::Point> points = PolygonPoints(element);
    if (points.empty()) return std::nullopt;
    // The box starts inside out, so the first point sets all four edges; this is why an empty list
    // has to return before. Right and bottom are exclusive, hence the + 1: a single point at x 10
    // spans 10 to 11, and 9 to 12 once grown.
    platform::Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (platform::Point p : points) {
      int32_t x = TwidsToClientX(w, p.x), y = TwidsToClientY(w, p.y);
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
    return Grown(box, 1);
  }
  return std::nullopt;
}

void InvalidateZone(OWindow* w, const std::vector<RV>& element) {
  if (auto zone = ZoneOf(w, element)) platform::InvalidateRect(w->hwnd, &*zone, true);
}

void InvalidateSquare(OWindow* w, RV point) {
  if (auto p = PointOf(point)) {
    platform::Rect square = ClientRect(w, HandleSquare(*p));
    platform::InvalidateRect(w->hwnd, &square, true);
  }
}

// Every rectangle, line and polygon built on this very point tuple.
void InvalidateZonesUsing(OWindow* w, RV point) {
  for (RV e : TupleElements(w->graphic)) {
    std::vector<RV> element = TupleElements(e);
    int32_t kind = KindOf(element);
    bool uses = false;
    // Members are compared by identity, not by coordinates: another tuple that holds equal numbers
    // does not count as a use.
    if ((kind == kRectangle || kind == kLine) && element.size() == 3) uses = element[1] == point || element[2] == point;
    else if (IsPolygon(element)) uses = std::find(element.begin() + 1, element.end(), point) != element.end();
    if (uses) InvalidateZone(w, element);
  }
}

// The handle's square in exclusive-or: drawn twice it is gone.
void DrawHighlight(OWindow* w, platform::DeviceContext& dc, platform::Point p) {
  platform::Rect r = ClientRect(w, HandleSquare(p));
  platform::Pen pen = dc.SelectPen({platform::kPsSolid, 1, kHighlight});
  platform::Brush brush = dc.SelectBrush({platform::kBsSolid, kHighlight, 0});
  // Pen and brush share one colour, so border and inside change alike. A white pixel 0xFFFFFF
  // becomes 0x400000 under 0xBFFFFF, and 0xFFFFFF again the second time.
  int32_t rop = dc.SetRop2(platform::kR2XorPen);
  dc.Rectangle(r.left, r.top, r.right, r.bottom);
  dc.SetRop2(rop);
  dc.SelectBrush(brush);
  dc.SelectPen(pen);
}

// Draws straight to the window and keeps no record; hover_highlighted tells whether the square is
// currently on screen, so each call has to go with a change of that flag.
void ToggleHighlight(OWindow* w, RV point) {
  auto p = PointOf(point);
  if (!p) return;
  platform::WindowDC window(w->hwnd, ClientRect(w, HandleSquare(*p)));
  if (window.valid()) DrawHighlight(w, window.dc(), *p);
}

void DropHover(OWindow* w) {
  // The highlight is erased at the point's present coordinates, so this has to run before the
  // point moves or the graphic is replaced.
  if (w->hover_handle && w->hover_highlighted) ToggleHighlight(w, w->hover_handle);
  w->hover_handle = nullptr;
  w->hover_highlighted = false;
}

// Writes the position into the point's integers in place; only the integers the window
// gave the point are written, never one the script put there since.
void StorePoint(OWindow* w, RV point, platform::Point p) {
  std::vector<RV> xy = TupleElements(point);
  const std::vector<RV>& own = w->graphic_integers;
  if (xy.size() != 2) return;
  for (int i = 0; i < 2; ++i) {
    // Both coordinates are checked before either is written, so a point is stored whole or not at
    // all. Writing in place would otherwise alter an integer that other script values may share.
    if (std::find(own.begin(), own.end(), xy[i]) == own.end()) return;
  }
  static_cast<IntegerValue*>(xy[0])->integer = p.x;
  static_cast<IntegerValue*>(xy[1])->integer = p.y;
}

// Zones are computed from the point's present coordinates, so they are invalidated once before the
// move, to clear the old picture, and once after it, to paint the new one. Figures built on the
// same point tuple follow the handle without being changed themselves.
void MoveHandle(OWindow* w, RV point, platform::Point to) {
  InvalidateSquare(w, point);
  InvalidateZonesUsing(w, point);
  StorePoint(w, point, to);
  InvalidateSquare(w, point);
  InvalidateZonesUsing(w, point);
}

// Draws one element with the pen and brush selected for it alone.
template <typename Draw>
void WithTools(platform::DeviceContext& dc, const platform::Pen& pen, const platform::Brush& brush, Draw draw) {
  platform::Pen old_pen = dc.SelectPen(pen);
  platform::Brush old_brush = dc.SelectBrush(brush);
  draw();
  dc.SelectBrush(old_brush);
  dc.SelectPen(old_pen);
}

void MarkGraphics() {
  for (OWindow* w = FirstOWindow(); w; w = w->next) {
    if (!w->graphic) continue;
    MarkRV(w->graphic);
    // Marked separately because the script may have put other integers into a point, leaving these
    // out of the graphic's reach. StorePoint compares by address, so a collected integer whose
    // memory was reused could pass for one of the window's own.
    for (RV integer : w->graphic_integers) MarkRV(integer);
  }
}

// Each handle's point gets integers of its own, equal to those it had.
std::vector<RV> OwnHandleIntegers(RV graphic) {
  std::vector<RV> made;
  for (ElementRef handle : ElementsOf(graphic)) {
    std::vector<RV> element = TupleElements(handle.Value());
    if (KindOf(element) != kHandle || element.size() != 2 || !PointOf(element[1])) continue;
    for (ElementRef coordinate : ElementsOf(element[1])) {
      RV own = MakeInteger(IntegerOf(coordinate.Value()));
      // Changes the script's tuple itself, so rectangles, lines and polygons sharing it see the
      // new integers too. Storing each one at once also makes it reachable from the graphic before
      // the next MakeInteger.
      coordinate.Set(own);
      made.push_back(own);
    }
  }
  return made;
}

}  // namespace

void SetBackgroundGraphic(OWindow* w, RV graphic) {
  // The static makes the first call add the marker and later calls skip it; one is enough, as
  // MarkGraphics goes through all windows.
  static const bool registered = (AddRootMarker(MarkGraphics), true);
  (void)registered;
  std::vector<RV> integers;
  if (graphic) {
    // The window does not hold the new graphic yet, so MarkGraphics would not reach it if making
    // the integers started a collection.
    Protect(graphic);
    integers = OwnHandleIntegers(graphic);
    Pop();
  }
  DisplayLock lock(w);
  // Comes before the new graphic is stored, while the hovered point still belongs to what is on
  // screen. Passing a null graphic takes the same path and leaves the window with neither graphic
  // nor integers.
  DropHover(w);
  w->graphic = graphic;
  w->dragged_handle = nullptr;
  w->graphic_integers = std::move(integers);
}

void InvalidateZones(OWindow* w, RV elements) {
  for (RV e : TupleElements(elements)) InvalidateZone(w, TupleElements(e));
}

void PaintBackgroundGraphic(OWindow* w, platform::DeviceContext& dc, const TwidRect& area) {
  if (!w->graphic) return;
  // Pen and brush elements draw nothing; they replace these two locals for the elements after
  // them, so the tuple's order matters. Each paint starts again from this thin pen and hollow
  // brush, and it reads every tool element even when the figures around it lie outside the area.
  platform::Pen pen{platform::kPsSolid, 0, kStartPen};
  platform::Brush brush{platform::kBsHollow, 0, 0};
  int32_t rop = dc.SetRop2(platform::kR2CopyPen);
  for (RV e : TupleElements(w->graphic)) {
    std::vector<RV> element = TupleElements(e);
    int32_t kind = KindOf(element);
    platform::Colour colour;
    if (kind == kHandle && element.size() == 2) {
      auto p = PointOf(element[1]);
      if (!p || !Meets(HandleSquare(*p), area)) continue;
      platform::Rect r = ClientRect(w, HandleSquare(*p));
      WithTools(dc, pen, brush, [&] { dc.Rectangle(r.left, r.top, r.right, r.bottom); });
    } else if (kind == kPen && element.size() == 5 && element[4]->type == REF_RV && ColourOf(element, 1, &colour)) {
      pen = {platform::kPsSolid, TwidsToPixelsX(w, IntegerOf(element[4])), colour};
    } else if (kind == kBrush && element.size() == 4 && ColourOf(element, 1, &colour)) {
      brush = {platform::kBsSolid, colour, 0};
    } else if ((kind == kRectangle || kind == kLine) && element.size() == 3) {
      auto p = PointOf(element[1]), q = PointOf(element[2]);
      if (!p || !q) continue;
      TwidRect r = Normalised(*p, *q);
      // Widened by a twid on each side, since a straight line's rectangle is empty and would meet
      // nothing: a line from (100, 200) to (500, 200) is tested with top 199 and bottom 201.
      if (!Meets({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, area)) continue;
      if (kind == kRectangle) {
        platform::Rect c = ClientRect(w, r);
        WithTools(dc, pen, brush, [&] { dc.Rectangle(c.left, c.top, c.right, c.bottom); });
      } else {
        WithTools(dc, pen, brush, [&] {
          platform::Point previous = dc.MoveTo(TwidsToClientX(w, p->x), TwidsToClientY(w, p->y));
          dc.LineTo(TwidsToClientX(w, q->x), TwidsToClientY(w, q->y));
          // Puts the context's current position back where it was before this line, as WithTools
          // restores only pen and brush.
          dc.MoveTo(previous.x, previous.y);
        });
      }
    } else if (IsPolygon(element)) {
      std::vector<platform::Point> points = PolygonPoints(element);
      if (std::none_of(points.begin(), points.end(), [&](platform::Point p) { return Contains(area, p); })) continue;
      for (platform::Point& p : points) p = {TwidsToClientX(w, p.x), TwidsToClientY(w, p.y)};
      WithTools(dc, pen, brush, [&] {
        // In alternate mode, regions enclosed an even number of times stay unfilled where a
        // polygon crosses itself.
        int32_t fill = dc.SetPolyFillMode(platform::kAlternate);
        dc.Polygon(points);
        dc.SetPolyFillMode(fill);
      });
    }
  }
  // The paint drew over the highlighted handle: it is highlighted again.
  if (w->hover_highlighted) {
    if (auto p = PointOf(w->hover_handle); p && Meets(HandleSquare(*p), area)) DrawHighlight(w, dc, *p);
  }
  dc.SetRop2(rop);
}

void BackgroundGraphicMouse(OWindow* w, int32_t x, int32_t y, bool left_down) {
  DisplayLock lock(w);
  if (!w->graphic) return;
  // Handle points are in twids and do not move with scrolling, so the pixel position is converted
  // with the scroll offset before it is compared with them or stored.
  const platform::Point cursor{PixelsToTwidsXScrolled(w, x), PixelsToTwidsYScrolled(w, y)};
  // A drag in progress takes the whole event: the handle follows the cursor even when it has left
  // the square, and the first event with the button up ends the drag without looking for a handle
  // to highlight.
  if (w->dragged_handle) {
    if (left_down) MoveHandle(w, w->dragged_handle, cursor);
    else w->dragged_handle = nullptr;
    return;
  }
  for (RV e : TupleElements(w->graphic)) {
    std::vector<RV> element = TupleElements(e);
    if (KindOf(element) != kHandle || element.size() != 2) continue;
    auto p = PointOf(element[1]);
    // The search stops at the first handle in tuple order whose square holds the cursor, so where
    // squares overlap the earlier element wins.
    if (!p || !Contains(HandleSquare(*p), cursor)) continue;
    RV point = element[1];
    if (left_down) {
      // The square is painted afresh, so a highlight on it goes without being drawn again.
      w->hover_handle = nullptr;
      w->hover_highlighted = false;
      // The handle's point jumps to the cursor at once; the offset between the two at the press is
      // not kept.
      MoveHandle(w, point, cursor);
      w->dragged_handle = point;
    } else if (!w->hover_handle) {
      w->hover_handle = point;
      w->hover_highlighted = true;
      ToggleHighlight(w, point);
    } else if (w->hover_handle != point) {
      DropHover(w);
      w->hover_handle = point;
    }
    return;
  }
  // Reached only when no handle lies under the cursor, so any highlight left from an earlier event
  // is taken away.
  DropHover(w);
}
