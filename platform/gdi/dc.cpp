// Device context state, clipping, transform, and the lines and shapes drawn with the selected
// pen and brush.
#include "platform/gdi/dc.h"

#include "platform/gdi/graphics_library.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/gdi/metafile_format.h"
#include "platform/gdi/metafile_recorder.h"

namespace platform {
namespace {

// Drawing calls that find a recorder hand their arguments to it and paint nothing; otherwise they
// describe a path and pass it to FillWithBrush and StrokeWithPen. In copy-pen mode those two paint
// through cairo, and in other modes they go through ApplyRop, which combines colours with
// ApplyRop2. The clip region, transform, pen, brush and modes live in the object rather than in
// the cairo context, so Prepare must load them before a path is built. Clip regions are kept in
// device pixels, while shapes arrive in logical coordinates. The same path code can run on the
// real context or on a temporary mask, which is why it takes the context as an argument.
uint32_t PixelOf(Colour c) { return (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c); }

void SetColour(cairo_t* cr, Colour c) {
  cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

struct ArcAngles {
  double start;
  double end;
};

// Draws a unit circle under a translated and scaled matrix. Restoring the matrix before any stroke
// keeps the finished path but not the scaling, so the pen stays equally wide all round. The unused
// last argument gives the signature DrawShape expects.
void EllipsePath(cairo_t* cr, double l, double t, double r, double b, const void*) {
  double rx = (r - l) / 2, ry = (b - t) / 2;
  // An empty box adds no path; scaling by zero would put the cairo context into an error state.
  if (rx <= 0 || ry <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, l + rx, t + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void RectanglePath(cairo_t* cr, double l, double t, double r, double b, const void*) {
  cairo_rectangle(cr, l, t, r - l, b - t);
}

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, const void* extra) {
  const auto* corner = static_cast<const Size*>(extra);
  // Radii are half the corner size, held to half the box: a corner 20 wide in a box 10 wide gets a
  // radius of 5, and the two arcs meet in the middle.
  double rx = std::min(corner->cx / 2.0, (r - l) / 2), ry = std::min(corner->cy / 2.0, (b - t) / 2);
  if (rx <= 0 || ry <= 0) {
    RectanglePath(cr, l, t, r, b, nullptr);
    return;
  }
  // Adds a quarter turn from the given angle. cairo_arc joins it by a straight line to the current
  // point, so calling this for the corners in clockwise order also draws the sides.
  auto corner_arc = [&](double cx, double cy, double from) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, from + std::numbers::pi / 2);
    cairo_restore(cr);
  };
  // Without a new sub-path, the first arc would be joined to any point left from earlier drawing.
  cairo_new_sub_path(cr);
  corner_arc(r - rx, t + ry, -std::numbers::pi / 2);
  corner_arc(r - rx, b - ry, 0);
  corner_arc(l + rx, b - ry, std::numbers::pi / 2);
  corner_arc(l + rx, t + ry, std::numbers::pi);
  cairo_close_path(cr);
}

enum class ArcKind { kArc, kPie, kChord };

struct ArcRequest {
  ArcKind kind;
  Point start;
  Point end;
};

// The start and end points need not lie on the ellipse; only their direction from the centre
// counts. Equal directions give the whole ellipse, because the end angle is then moved back a full
// turn.
void ArcPath(cairo_t* cr, double l, double t, double r, double b, const void* extra) {
  const auto* request = static_cast<const ArcRequest*>(extra);
  double rx = (r - l) / 2, ry = (b - t) / 2;
  if (rx <= 0 || ry <= 0) return;
  double cx = l + rx, cy = t + ry;
  // Dividing by the radii turns the directions into angles on the unit circle drawn below. A start
  // point straight right of the centre gives 0 and an end point straight above gives -pi/2, a
  // quarter turn counter-clockwise.
  double a1 = std::atan2((request->start.y - cy) / ry, (request->start.x - cx) / rx);
  double a2 = std::atan2((request->end.y - cy) / ry, (request->end.x - cx) / rx);
  // Counter-clockwise on the screen is decreasing angle with y pointing down.
  if (a2 >= a1 - 1e-9) a2 -= 2 * std::numbers::pi;
  // A pie starts at the centre, so the arc call draws the first radius and closing the path draws
  // the second.
  if (request->kind == ArcKind::kPie) cairo_move_to(cr, cx, cy);
  else cairo_new_sub_path(cr);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc_negative(cr, 0, 0, 1, a1, a2);
  cairo_restore(cr);
  // For a chord, closing joins the two ends of the arc; a plain arc stays open.
  if (request->kind != ArcKind::kArc) cairo_close_path(cr);
}

}  // namespace

// Works on all 24 colour bits at once. With rop 7 the table is 6, which selects "not pen and
// pixel" and "pen and not pixel", an exclusive or; with rop 13 the table is 12, which leaves just
// the pen.
uint32_t ApplyRop2(int32_t rop, uint32_t pen, uint32_t pixel) {
  // Bit (pen bit * 2 + pixel bit) of rop - 1 is the result bit.
  uint32_t table = static_cast<uint32_t>(rop - 1) & 0xF;
  uint32_t result = 0;
  if (table & 1) result |= ~pen & ~pixel;
  if (table & 2) result |= ~pen & pixel;
  if (table & 4) result |= pen & ~pixel;
  if (table & 8) result |= pen & pixel;
  // The complements set the top byte as well, so it is cut off; callers put back the alpha they
  // want.
  return result & 0xFFFFFF;
}

// For image surfaces, whose size cairo can tell and whose pixels can be read and written directly.
DeviceContext::DeviceContext(cairo_surface_t* surface)
    : surface_(surface),
      raster_(true),
      cr_(cairo_create(surface)),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)) {}

// For surfaces without pixels in reach, so the caller gives the size and drawing must go through
// cairo.
DeviceContext::DeviceContext(cairo_surface_t* surface, int32_t width, int32_t height)
    : surface_(surface), raster_(false), cr_(cairo_create(surface)), width_(width), height_(height) {}

// Destroying the context drops its own reference to the surface, and the flush uses the surface
// after that, so whoever made this object must keep the surface alive until the destructor ends.
DeviceContext::~DeviceContext() {
  cairo_destroy(cr_);
  if (clip_) cairo_region_destroy(clip_);
  cairo_surface_flush(surface_);
}

// The selecting and setting calls return the former value, so a caller can put it back afterwards.
Pen DeviceContext::SelectPen(const Pen& pen) { return std::exchange(pen_, pen); }
Brush DeviceContext::SelectBrush(const Brush& brush) { return std::exchange(brush_, brush); }
std::shared_ptr<const Font> DeviceContext::SelectFont(std::shared_ptr<const Font> font) {
  return std::exchange(font_, std::move(font));
}
Colour DeviceContext::SetTextColour(Colour colour) { return std::exchange(text_colour_, colour); }
Colour DeviceContext::SetBkColour(Colour colour) { return std::exchange(bk_colour_, colour); }
int32_t DeviceContext::SetBkMode(int32_t mode) { return std::exchange(bk_mode_, mode); }
int32_t DeviceContext::SetRop2(int32_t rop) {
  // A rop outside the range changes nothing and answers 0.
  return rop >= kR2Black && rop <= kR2White ? std::exchange(rop2_, rop) : 0;
}
uint32_t DeviceContext::SetTextAlign(uint32_t align) { return std::exchange(text_align_, align); }
int32_t DeviceContext::SetPolyFillMode(int32_t mode) { return std::exchange(fill_mode_, mode); }
int32_t DeviceContext::SetGraphicsMode(int32_t mode) { return std::exchange(graphics_mode_, mode); }

// A refused transform leaves the current one in force.
bool DeviceContext::SetWorldTransform(const Transform& transform) {
  if (graphics_mode_ != kGmAdvanced) return false;
  // A zero determinant flattens the plane and has no inverse; DeviceToLogical divides by this
  // value.
  if (transform.m11 * transform.m22 - transform.m12 * transform.m21 == 0) return false;
  transform_ = transform;
  return true;
}

// Outside advanced mode the two coordinate systems are the same, even if a transform was set
// earlier. Results are rounded to the nearest pixel: with m11 = 2, m21 = 0 and dx = 10, x = 5
// becomes 20.
Point DeviceContext::LogicalToDevice(Point p) const {
  if (graphics_mode_ != kGmAdvanced) return p;
  const Transform& t = transform_;
  return {static_cast<int32_t>(std::lround(t.m11 * p.x + t.m21 * p.y + t.dx)),
          static_cast<int32_t>(std::lround(t.m12 * p.x + t.m22 * p.y + t.dy))};
}

Point DeviceContext::DeviceToLogical(Point p) const {
  if (graphics_mode_ != kGmAdvanced) return p;
  const Transform& t = transform_;
  // The inverse of LogicalToDevice: the offset is taken off first, then the inverted matrix
  // applied. With m11 = 2, m22 = 1, no shear and dx = 10, device x = 20 gives 10 / 2 = 5.
  double det = t.m11 * t.m22 - t.m12 * t.m21;
  double x = p.x - t.dx, y = p.y - t.dy;
  return {static_cast<int32_t>(std::lround((t.m22 * x - t.m21 * y) / det)),
          static_cast<int32_t>(std::lround((t.m11 * y - t.m12 * x) / det))};
}

namespace {

// Maps all four corners because a rotation or mirroring can make any of them the extreme one. The
// result is upright and ordered, so for a rotated rectangle it covers more than the rectangle
// itself.
Rect DeviceBounds(const DeviceContext& dc, const Rect& r, bool to_device) {
  Point corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  Rect out{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (Point c : corners) {
    Point d = to_device ? dc.LogicalToDevice(c) : dc.DeviceToLogical(c);
    out.left = std::min(out.left, d.x);
    out.top = std::min(out.top, d.y);
    out.right = std::max(out.right, d.x);
    out.bottom = std::max(out.bottom, d.y);
  }
  return out;
}

}  // namespace

void DeviceContext::SelectClipRect(const Rect* device_rect) {
  if (recorder_) {
    recorder_->ResetClip();
    if (device_rect) recorder_->ClipRect(*this, emf::kIntersectClipRect, *device_rect);
  }
  if (clip_) cairo_region_destroy(clip_);
  // No region means no clipping, whereas an empty region hides everything; the two must not be
  // confused.
  clip_ = nullptr;
  if (device_rect) {
    // A reversed rectangle gets size 0 and so makes an empty region.
    cairo_rectangle_int_t r{device_rect->left, device_rect->top, std::max(0, device_rect->Width()),
                            std::max(0, device_rect->Height())};
    clip_ = cairo_region_create_rectangle(&r);
  }
}

// The copy is independent of later clip changes and frees itself with the last owner; null stands
// for no clipping.
std::shared_ptr<cairo_region_t> DeviceContext::SaveClip() const {
  if (!clip_) return nullptr;
  return std::shared_ptr<cairo_region_t>(cairo_region_copy(clip_), cairo_region_destroy);
}

void DeviceContext::RestoreClip(const std::shared_ptr<cairo_region_t>& saved) {
  // A recording cannot name a region: it goes back to no clipping, as it started.
  if (recorder_) recorder_->ResetClip();
  if (clip_) cairo_region_destroy(clip_);
  // Copied again, so the saved region stays unchanged by later clipping and can be restored more
  // than once.
  clip_ = saved ? cairo_region_copy(saved.get()) : nullptr;
}

void DeviceContext::IntersectClipRect(const Rect& logical) {
  if (recorder_) recorder_->ClipRect(*this, emf::kIntersectClipRect, logical);
  Rect d = DeviceBounds(*this, logical, true);
  cairo_rectangle_int_t r{d.left, d.top, std::max(0, d.Width()), std::max(0, d.Height())};
  // With no clipping so far, the intersection is the rectangle itself.
  if (!clip_) {
    clip_ = cairo_region_create_rectangle(&r);
    return;
  }
  cairo_region_intersect_rectangle(clip_, &r);
}

void DeviceContext::ExcludeClipRect(const Rect& logical) {
  if (recorder_) recorder_->ClipRect(*this, emf::kExcludeClipRect, logical);
  if (!clip_) {
    // There is nothing to subtract from while clipping is off, so the region first becomes the
    // whole device area.
    cairo_rectangle_int_t all{0, 0, width_, height_};
    clip_ = cairo_region_create_rectangle(&all);
  }
  Rect d = DeviceBounds(*this, logical, true);
  cairo_rectangle_int_t r{d.left, d.top, std::max(0, d.Width()), std::max(0, d.Height())};
  cairo_region_subtract_rectangle(clip_, &r);
}

Rect DeviceContext::GetClipBox() const {
  Rect box{0, 0, width_, height_};
  if (clip_) {
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(clip_, &extents);
    // A region may reach past the surface: on a device 100 wide, a clip from 80 to 150 answers 80
    // to 100.
    box = IntersectRects(box, {extents.x, extents.y, extents.x + extents.width, extents.y + extents.height});
  }
  if (box.IsEmpty()) return {};
  // The box is worked out in device pixels but answered in logical coordinates.
  return DeviceBounds(*this, box, false);
}

// Puts a context into the state of this object, leaving it with an empty path. Callers on the
// shared context wrap it in save and restore, so one drawing's settings don't reach the next.
void DeviceContext::Prepare(cairo_t* cr, bool logical) const {
  cairo_reset_clip(cr);
  // The clip rectangles are device pixels, so they must be added under the identity matrix; the
  // world transform is set only after the clip is made.
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  if (clip_) {
    int n = cairo_region_num_rectangles(clip_);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(clip_, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    // An empty region adds no rectangles, and clipping to an empty path hides everything, as it
    // should.
    cairo_clip(cr);
  }
  if (logical && graphics_mode_ == kGmAdvanced) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, transform_.m11, transform_.m12, transform_.m21, transform_.m22, transform_.dx,
                      transform_.dy);
    cairo_set_matrix(cr, &m);
  }
  // Pixels are either covered or not, with no blended edges; ApplyRop's mask relies on this too.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, fill_mode_ == kWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

// Widths of zero and below count as one pixel.
int32_t DeviceContext::PenWidth() const { return pen_.width > 1 ? pen_.width : 1; }

// Odd widths are centred on pixel centres so a one-pixel line covers exactly one pixel.
double DeviceContext::PenOffset() const { return PenWidth() % 2 ? 0.5 : 0.0; }

// Leaves a line setup that the caller must discard with the context or undo with cairo_restore.
void DeviceContext::SetPenStroke(cairo_t* cr) const {
  int32_t w = PenWidth();
  cairo_set_line_width(cr, w);
  cairo_set_line_cap(cr, w > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, w > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
  // Alternating lengths drawn and skipped, starting with a drawn one.
  static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                      kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  if (w > 1) return;  // wide pens are always solid
  switch (pen_.style) {
    case kPsDash: cairo_set_dash(cr, kDash, 2, 0); break;
    case kPsDot: cairo_set_dash(cr, kDot, 2, 0); break;
    case kPsDashDot: cairo_set_dash(cr, kDashDot, 4, 0); break;
    case kPsDashDotDot: cairo_set_dash(cr, kDashDotDot, 6, 0); break;
    default: cairo_set_dash(cr, nullptr, 0, 0); break;
  }
}

// Builds an 8 by 8 tile for the selected brush's hatch, with lines on the last row or column or
// along the diagonals so that they continue across tiles. The caller must destroy the pattern.
cairo_pattern_t* DeviceContext::HatchPattern(Colour colour) const {
  constexpr int kSize = 8;
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_surface_flush(tile);
  unsigned char* data = cairo_image_surface_get_data(tile);
  int stride = cairo_image_surface_get_stride(tile);
  for (int y = 0; y < kSize; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < kSize; ++x) {
      bool on = false;
      switch (brush_.hatch) {
        case kHsHorizontal: on = y == kSize - 1; break;
        case kHsVertical: on = x == kSize - 1; break;
        case kHsFDiagonal: on = x == y; break;
        case kHsBDiagonal: on = x + y == kSize - 1; break;
        case kHsCross: on = x == kSize - 1 || y == kSize - 1; break;
        default: on = x == y || x + y == kSize - 1; break;
      }
      // Pixels between the lines are wholly transparent, which lets a background colour or the old
      // picture show through.
      row[x] = on ? 0xFF000000u | PixelOf(colour) : 0;
    }
  }
  cairo_surface_mark_dirty(tile);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  // The pattern holds its own reference to the tile, so this one can go.
  cairo_surface_destroy(tile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  // Nearest-pixel sampling keeps the hatch lines from being blurred.
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  return pattern;
}

// Paints a path with a raster operation, which has to see the pixels already there. An image
// surface is handled pixel by pixel through a mask; any other surface gets one computed colour.
template <typename Path>
void DeviceContext::ApplyRop(const Path& build_path, bool stroke, Colour colour, cairo_pattern_t* hatch) {
  if (!raster_) {
    // On paper the operation meets white; one that leaves every pixel as it is draws nothing.
    if (rop2_ == kR2Nop) return;
    // An inverting operation, for example, turns the assumed white into black, so black is drawn.
    uint32_t result = ApplyRop2(rop2_, PixelOf(colour), 0xFFFFFF);
    cairo_save(cr_);
    Prepare(cr_, true);
    build_path(cr_);
    if (hatch) cairo_set_source(cr_, hatch);
    else SetColour(cr_, MakeColour(result >> 16, result >> 8, result));
    if (stroke) {
      SetPenStroke(cr_);
      cairo_stroke(cr_);
    } else {
      cairo_fill(cr_);
    }
    cairo_restore(cr_);
    return;
  }
  // The path is first painted into an alpha-only mask the size of the surface. The mask tells
  // which pixels the shape covers, clip included, and the operation is then applied to those by
  // hand.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width_, height_);
  cairo_t* m = cairo_create(mask);
  Prepare(m, true);
  build_path(m);
  double x1, y1, x2, y2;
  if (stroke) {
    SetPenStroke(m);
    // The extents are taken before painting, because cairo_stroke and cairo_fill clear the path.
    cairo_stroke_extents(m, &x1, &y1, &x2, &y2);
  } else {
    cairo_fill_extents(m, &x1, &y1, &x2, &y2);
  }
  if (hatch) {
    // Only the alpha of the hatch reaches the mask, so the gaps between its lines leave the
    // surface untouched.
    cairo_set_source(m, hatch);
  } else {
    cairo_set_source_rgb(m, 0, 0, 0);
  }
  if (stroke) cairo_stroke(m);
  else cairo_fill(m);
  // The changed pixels lie inside the path's extents, mapped to the device.
  cairo_user_to_device(m, &x1, &y1);
  cairo_user_to_device(m, &x2, &y2);
  cairo_destroy(m);
  cairo_surface_flush(mask);
  // Pending cairo drawing must be in memory before the pixels are read and changed.
  cairo_surface_flush(surface_);
  // One pixel of margin on each side allows for rounding, and the clamp keeps the loops inside
  // both buffers: an extent starting at -3 gives -4, then 0.
  int32_t left = std::clamp(static_cast<int32_t>(std::floor(std::min(x1, x2))) - 1, 0, width_);
  int32_t right = std::clamp(static_cast<int32_t>(std::ceil(std::max(x1, x2))) + 1, 0, width_);
  int32_t top = std::clamp(static_cast<int32_t>(std::floor(std::min(y1, y2))) - 1, 0, height_);
  int32_t bottom = std::clamp(static_cast<int32_t>(std::ceil(std::max(y1, y2))) + 1, 0, height_);
  const unsigned char* mask_data = cairo_image_surface_get_data(mask);
  int mask_stride = cairo_image_surface_get_stride(mask);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  uint32_t pen = PixelOf(colour);
  for (int32_t y = top; y < bottom; ++y) {
    const unsigned char* coverage = mask_data + y * mask_stride;
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int32_t x = left; x < right; ++x) {
      // The operation changes the colour bits and keeps the alpha byte as it was.
      if (coverage[x] >= 0x80) row[x] = (row[x] & 0xFF000000u) | ApplyRop2(rop2_, pen, row[x] & 0xFFFFFF);
    }
  }
  cairo_surface_mark_dirty(surface_);
  cairo_surface_destroy(mask);
}

// Fills a path with the selected brush. The hatch pattern made here is used by whichever branch
// runs and released once at the end.
template <typename Path>
void DeviceContext::FillWithBrush(const Path& build_path) {
  if (brush_.style == kBsHollow) return;
  cairo_pattern_t* hatch = brush_.style == kBsHatched ? HatchPattern(brush_.colour) : nullptr;
  if (rop2_ != kR2CopyPen) {
    ApplyRop(build_path, false, brush_.colour, hatch);
  } else {
    cairo_save(cr_);
    Prepare(cr_, true);
    build_path(cr_);
    if (hatch) {
      // In opaque mode the background colour goes under the hatch lines. The preserving fill keeps
      // the path for the second fill.
      if (bk_mode_ == kOpaque) {
        SetColour(cr_, bk_colour_);
        cairo_fill_preserve(cr_);
      }
      cairo_set_source(cr_, hatch);
    } else {
      SetColour(cr_, brush_.colour);
    }
    cairo_fill(cr_);
    cairo_restore(cr_);
  }
  if (hatch) cairo_pattern_destroy(hatch);
}

// Strokes a path with the selected pen; a null pen draws nothing. Callers add PenOffset to their
// coordinates before they get here.
template <typename Path>
void DeviceContext::StrokeWithPen(const Path& build_path) {
  if (pen_.style == kPsNull) return;
  if (rop2_ != kR2CopyPen) {
    ApplyRop(build_path, true, pen_.colour, nullptr);
    return;
  }
  cairo_save(cr_);
  Prepare(cr_, true);
  build_path(cr_);
  SetPenStroke(cr_);
  SetColour(cr_, pen_.colour);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

// Draws the box-shaped figures: the fill first, so that the outline stays on top. The extra
// argument goes to the shape function untouched and is needed only until this call returns, so
// callers can point it at a local.
void DeviceContext::DrawShape(double left, double top, double right, double bottom,
                              void (*shape)(cairo_t*, double, double, double, double, const void*),
                              const void* extra, bool fill) {
  // A box given with its sides reversed is put in order, as the shape functions expect positive
  // sizes.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The outline runs through the last pixel inside right and bottom; an inside-frame pen
  // keeps all of its width inside the box.
  double inset = pen_.style == kPsInsideFrame && pen_.style != kPsNull ? (PenWidth() - 1) / 2.0 : 0.0;
  // With left 0, right 10 and a one-pixel pen, the path runs from 0 to 9; the pen offset moves the
  // outline to 0.5 and 9.5, covering pixels 0 to 9. An inside-frame pen 5 wide moves each side in
  // by 2 more.
  double l = left + inset, t = top + inset, r = right - 1 - inset, b = bottom - 1 - inset;
  if (fill) FillWithBrush([&](cairo_t* cr) { shape(cr, l, t, r, b, extra); });
  double o = PenOffset();
  StrokeWithPen([&](cairo_t* cr) { shape(cr, l + o, t + o, r + o, b + o, extra); });
}

Point DeviceContext::MoveTo(int32_t x, int32_t y) { return std::exchange(position_, Point{x, y}); }

void DeviceContext::LineTo(int32_t x, int32_t y) {
  Point points[2] = {position_, {x, y}};
  if (recorder_) recorder_->Line(*this, position_, {x, y});
  else Polyline(points);
  // The position moves on in both cases, so the next line joins this one while recording too.
  position_ = {x, y};
}

void DeviceContext::Polyline(std::span<const Point> points) {
  // The direction code below reads the first two points, so fewer than two must stop here.
  if (points.size() < 2) return;
  if (recorder_) return recorder_->Points(*this, emf::kPolyline, points);
  double o = PenOffset();
  bool thin = PenWidth() == 1;
  StrokeWithPen([&](cairo_t* cr) {
    for (size_t i = 0; i < points.size(); ++i) {
      double x = points[i].x + o, y = points[i].y + o;
      if (thin) {
        // A thin line covers its first pixel and stops before its last one.
        const Point& a = points[i == 0 ? 0 : i - 1];
        // The first point takes its direction from the segment it begins, later points from the
        // one they end.
        const Point& b = points[i == 0 ? 1 : i];
        double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        // Each point moves back half a pixel along the line: from x = 0 to x = 10 the stroke runs
        // from 0 to 10 instead of 0.5 to 10.5, covering pixels 0 to 9. Repeated points have length
        // 0 and are left alone, which avoids dividing by zero.
        if (len > 0) x -= 0.5 * dx / len, y -= 0.5 * dy / len;
      }
      if (i == 0) cairo_move_to(cr, x, y);
      else cairo_line_to(cr, x, y);
    }
  });
}

void DeviceContext::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (recorder_) return recorder_->Box(*this, emf::kRectangle, {left, top, right, bottom});
  DrawShape(left, top, right, bottom, RectanglePath, nullptr, true);
}

void DeviceContext::RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t corner_width,
                              int32_t corner_height) {
  Size corner{corner_width, corner_height};
  if (recorder_) return recorder_->RoundRect(*this, {left, top, right, bottom}, corner);
  DrawShape(left, top, right, bottom, RoundRectPath, &corner, true);
}

void DeviceContext::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (recorder_) return recorder_->Box(*this, emf::kEllipse, {left, top, right, bottom});
  DrawShape(left, top, right, bottom, EllipsePath, nullptr, true);
}

void DeviceContext::Arc(const Rect& box, Point start, Point end) {
  if (recorder_) return recorder_->ArcShape(*this, emf::kArc, box, start, end);
  ArcRequest request{ArcKind::kArc, start, end};
  // No fill, because an open arc encloses no area; Pie and Chord pass true.
  DrawShape(box.left, box.top, box.right, box.bottom, ArcPath, &request, false);
}

void DeviceContext::Pie(const Rect& box, Point start, Point end) {
  if (recorder_) return recorder_->ArcShape(*this, emf::kPie, box, start, end);
  ArcRequest request{ArcKind::kPie, start, end};
  DrawShape(box.left, box.top, box.right, box.bottom, ArcPath, &request, true);
}

void DeviceContext::Chord(const Rect& box, Point start, Point end) {
  if (recorder_) return recorder_->ArcShape(*this, emf::kChord, box, start, end);
  ArcRequest request{ArcKind::kChord, start, end};
  DrawShape(box.left, box.top, box.right, box.bottom, ArcPath, &request, true);
}

void DeviceContext::Polygon(std::span<const Point> points) {
  if (points.size() < 2) return;
  if (recorder_) return recorder_->Points(*this, emf::kPolygon, points);
  auto path = [&](double o) {
    // The offset is captured by value because it is a parameter of the outer lambda and is gone
    // when the inner one runs.
    return [&points, o](cairo_t* cr) {
      cairo_move_to(cr, points[0].x + o, points[0].y + o);
      for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x + o, points[i].y + o);
      cairo_close_path(cr);
    };
  };
  // The fill uses the plain coordinates; only the outline is moved to pixel centres.
  FillWithBrush(path(0.0));
  StrokeWithPen(path(PenOffset()));
}

// Lends the given brush and copy mode to FillWithBrush and puts the selected ones back afterwards.
// There is no outline, so the rectangle covers its full width and height, unlike the body drawn by
// DrawShape.
void DeviceContext::FillRect(const Rect& rect, const Brush& brush) {
  if (recorder_) return recorder_->FillRect(*this, rect, brush);
  Brush saved = std::exchange(brush_, brush);
  int32_t saved_rop = std::exchange(rop2_, kR2CopyPen);
  FillWithBrush([&](cairo_t* cr) { cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height()); });
  rop2_ = saved_rop;
  brush_ = saved;
}

void DeviceContext::GradientFillRect(const Rect& rect, Colour from, Colour to, bool horizontal) {
  if (recorder_) return recorder_->Gradient(*this, rect, from, to, horizontal);
  // The shading axis runs between opposite sides, so the colour changes only across the width or
  // only down the height.
  cairo_pattern_t* shade = horizontal ? cairo_pattern_create_linear(rect.left, 0, rect.right, 0)
                                      : cairo_pattern_create_linear(0, rect.top, 0, rect.bottom);
  cairo_pattern_add_color_stop_rgb(shade, 0, RedOf(from) / 255.0, GreenOf(from) / 255.0, BlueOf(from) / 255.0);
  cairo_pattern_add_color_stop_rgb(shade, 1, RedOf(to) / 255.0, GreenOf(to) / 255.0, BlueOf(to) / 255.0);
  cairo_save(cr_);
  Prepare(cr_, true);
  cairo_rectangle(cr_, rect.left, rect.top, rect.Width(), rect.Height());
  // Set after Prepare, so the shading follows the world transform together with the rectangle.
  cairo_set_source(cr_, shade);
  cairo_fill(cr_);
  cairo_restore(cr_);
  cairo_pattern_destroy(shade);
}

void DeviceContext::InvertRect(const Rect& rect) {
  // Inversion depends only on the pixel, so the colour 0 passed below has no effect on it. On an
  // image surface, inverting the same rectangle twice brings the picture back.
  int32_t saved = std::exchange(rop2_, kR2Not);
  ApplyRop([&](cairo_t* cr) { cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height()); }, false, 0,
           nullptr);
  rop2_ = saved;
}

Colour DeviceContext::GetPixel(int32_t x, int32_t y) const {
  Point d = LogicalToDevice({x, y});
  // Points off the device, and surfaces whose pixels cannot be read, answer 0xFFFFFFFF. The bounds
  // test must precede the address calculation below.
  if (!raster_ || d.x < 0 || d.y < 0 || d.x >= width_ || d.y >= height_) return 0xFFFFFFFF;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  uint32_t pixel = reinterpret_cast<const uint32_t*>(data + d.y * cairo_image_surface_get_stride(surface_))[d.x];
  return MakeColour(pixel >> 16, pixel >> 8, pixel);
}

void DeviceContext::SetPixel(int32_t x, int32_t y, Colour colour) {
  if (recorder_) return recorder_->Pixel(*this, {x, y}, colour);
  Point d = LogicalToDevice({x, y});
  if (d.x < 0 || d.y < 0 || d.x >= width_ || d.y >= height_) return;
  // Writing into memory bypasses cairo's clip, so the region is asked directly.
  if (clip_ && !cairo_region_contains_point(clip_, d.x, d.y)) return;
  if (!raster_) {
    cairo_save(cr_);
    // The point is already in device pixels; applying the world transform again would move it.
    Prepare(cr_, false);
    cairo_rectangle(cr_, d.x, d.y, 1, 1);
    SetColour(cr_, colour);
    cairo_fill(cr_);
    cairo_restore(cr_);
    return;
  }
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  // The pixel is written fully opaque, replacing any alpha it had.
  reinterpret_cast<uint32_t*>(data + d.y * cairo_image_surface_get_stride(surface_))[d.x] =
      0xFF000000u | PixelOf(colour);
  cairo_surface_mark_dirty(surface_);
}

}  // namespace platform
