// graphic and invalidatereactive hand the current window its background graphic and its
// zones to repaint; pointin and intersectrect are the geometry scripts test zones with.
#include "zov/builtins/reactive_zones.h"

#include <vector>

#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/arguments.h"
#include "zov/window/background_graphic.h"
#include "zov/window/owindow.h"
#include "zov/window/win32_numbers.h"
#include "zov/window/windows.h"

namespace {

// A rectangle (x, y, width, height) of four integers.
bool ReadRect(RV value, platform::Rect* r) {
  // The order is checked first because four elements are indexed below. On false, *r is left as it
  // was.
  if (value->type != TUPLE_RV || AsTuple(value)->order != 4) return false;
  std::vector<RV> m = TupleElements(value);
  for (RV v : m)
    if (v->type != REF_RV) return false;
  // Width and height become right and bottom edges: (10, 20, 30, 40) is stored as {10, 20, 40,
  // 60}.
  int32_t x = IntegerOf(m[0]), y = IntegerOf(m[1]);
  *r = {x, y, AddInt32(x, IntegerOf(m[2])), AddInt32(y, IntegerOf(m[3]))};
  return true;
}

// Inside the ellipse that fills the box, tested at the middle of the twid.
bool InEllipse(platform::Point p, const platform::Rect& box) {
  double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
  // A box without width or height holds no point, and leaving here also avoids dividing by a zero
  // radius.
  if (rx <= 0 || ry <= 0) return false;
  // Distances are scaled by the radii, which turns the ellipse into a unit circle. In a 10 by 4
  // box at the origin, point (9, 1) gives 0.9 and -0.25, a sum of 0.8725, inside; (9, 0) gives
  // 1.3725, outside.
  double dx = (p.x + 0.5 - box.left - rx) / rx, dy = (p.y + 0.5 - box.top - ry) / ry;
  return dx * dx + dy * dy < 1.0;
}

// Inside the polygon by the alternate rule: an odd number of its edges cross the ray from
// the middle of the twid to the right.
bool InPolygon(platform::Point p, const int32_t* xy, int32_t count) {
  if (count < 3) return false;
  double px = p.x + 0.5, py = p.y + 0.5;
  bool inside = false;
  // j trails i by one and starts at the last point, so the closing edge is tested without the
  // first point being repeated.
  for (int32_t i = 0, j = count - 1; i < count; j = i++) {
    double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    // The first condition holds only when the edge's ends lie on different sides of the ray, so yj
    // - yi is not zero when the division runs; keep this order. In a square from (0, 0) to (10,
    // 10), point (3, 3) has only the right edge beyond it: one crossing, inside.
    if ((yi > py) != (yj > py) && px < xi + (py - yi) * (xj - xi) / (yj - yi)) inside = !inside;
  }
  return inside;
}

// Left and top belong to the box, right and bottom do not: a width of 10 from x = 0 holds 0 to 9,
// and a zero or negative width holds nothing.
bool InBox(platform::Point p, const platform::Rect& r) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

RV GraphicNode(Operand* operand, Operand*) {
  RV graphic = ArgumentValue<TUPLE_RV>(operand, "graphic");
  // An empty tuple is passed on as null. Without an output window the argument is still checked,
  // but nothing is set.
  if (OWindow* w = CurrentOutputWindow()) SetBackgroundGraphic(w, AsTuple(graphic)->order ? graphic : nullptr);
  return UnitValue;
}

RV InvalidateReactiveNode(Operand* operand, Operand*) {
  RV zones = ArgumentValue<TUPLE_RV>(operand, "invalidatereactive");
  if (OWindow* w = CurrentOutputWindow()) InvalidateZones(w, zones);
  return UnitValue;
}

RV PointInNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != 2) ArgumentError(operand, "pointin requires tuple of order 2");
  std::vector<RV> m = TupleElements(v);
  RV point = m[0], shape = m[1];
  if (point->type != TUPLE_RV || AsTuple(point)->order != 2) {
    ArgumentError(operand, "pointin expects 2-tuple as 1st arg");
  }
  std::vector<RV> xy = TupleElements(point);
  if (xy[0]->type != REF_RV || xy[1]->type != REF_RV) ArgumentError(operand, "pointin expects 2-tuple as 1st arg");
  const platform::Point p{IntegerOf(xy[0]), IntegerOf(xy[1])};
  OWindow* w = DrawingWindow();
  // Rectangles, rounded rectangles and ellipses carry only a size, so they are placed at the
  // window's current position. A polygon is tested on its own points, without this shift.
  auto at_position = [w](int32_t width, int32_t height) {
    return platform::Rect{w->current_x, w->current_y, AddInt32(w->current_x, width), AddInt32(w->current_y, height)};
  };
  bool inside;
  switch (shape->type) {
    case RECT_RV: {
      auto* r = static_cast<PairGraphicValue*>(shape);
      inside = InBox(p, at_position(r->a, r->b));
      break;
    }
    case ROUNDRECT_RV: {
      auto* r = static_cast<RoundRectGraphicValue*>(shape);
      // The rounding plays no part: a point in a corner of the full box counts as inside.
      inside = InBox(p, at_position(r->width, r->height));
      break;
    }
    case ELLIPSE_RV: {
      auto* e = static_cast<PairGraphicValue*>(shape);
      inside = InEllipse(p, at_position(e->a, e->b));
      break;
    }
    case POLYGON_RV: {
      auto* polygon = static_cast<PolygonGraphicValue*>(shape);
      inside = InPolygon(p, PolygonPoints(polygon), polygon->count);
      break;
    }
    // inside has no value on this path, so ArgumentError must not return.
    default: ArgumentError(operand, "pointin 2nd arg Invalid type");
  }
  return IntegerResult(inside ? 1 : 0);
}

RV IntersectRectNode(Operand* operand, Operand*) {
  auto [arguments, first, second] = Arguments<TUPLE_RV, TUPLE_RV>(operand, "intersectrect");
  platform::Rect a, b;
  if (!ReadRect(first, &a) || !ReadRect(second, &b))
    ArgumentError(operand, "intersectrect expects tuples of format (ref, ref, ref, ref)");
  platform::Rect r = platform::IntersectRects(a, b);
  // Rectangles that do not overlap answer (0, 0, 0, 0), not left-over edges.
  if (r.IsEmpty()) r = {};
  RV result = Protect(MakeTuple());
  // Edges go back to position and size: (0, 0, 10, 10) with (5, 5, 10, 10) gives (5, 5, 5, 5).
  for (int32_t n : {r.left, r.top, r.right - r.left, r.bottom - r.top}) AppendValue(result, IntegerResult(n));
  return Unprotect1(result);
}
