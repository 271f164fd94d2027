// Bitmaps drawn on a device context: scaled copies, bitwise raster operations with the
// destination, and copies that leave out a key colour.
#include <algorithm>
#include <cmath>

#include "platform/gdi/dc.h"
#include "platform/gdi/metafile_recorder.h"

#include "platform/gdi/graphics_library.h"

namespace platform {
namespace {

// Draws bitmaps onto the context along two routes. A plain copy goes through cairo under the clip
// and transform that Prepare sets, with DrawScaled doing the mapping. The other raster operations
// scale the source into a scratch image and then change the surface's pixels directly through
// CombineSource. On a surface that can't be read back, OnWhitePaper works out the result
// beforehand so that it can go the plain route. TransparentBitmap turns the key colour into
// transparency and hands over to StretchBitmap, while a set recorder takes the call before
// anything is drawn.
uint32_t CombineSource(uint32_t rop, uint32_t source, uint32_t dest) {
  switch (rop) {
    case kSrcPaint: return source | dest;
    case kSrcAnd: return source & dest;
    case kSrcInvert: return source ^ dest;
    case kDstInvert: return ~dest;
    case kBlackness: return 0;
    case kWhiteness: return 0xFFFFFF;
    default: return source;
  }
}

// Scale factors the drawing layer can hold and invert; others draw nothing.
bool DrawableScale(double s) { return std::fabs(s) >= 1e-4 && std::fabs(s) <= 1e5; }

// Maps the source rectangle onto the destination by moving the origin to the destination's corner
// and scaling, so the path can be given in source pixels. A source 10 wide drawn 25 wide gets sx =
// 2.5.
void DrawScaled(cairo_t* cr, cairo_surface_t* source, const Rect& from, const Rect& to) {
  if (from.Width() == 0 || from.Height() == 0 || to.Width() == 0 || to.Height() == 0) return;
  double sx = static_cast<double>(to.Width()) / from.Width(), sy = static_cast<double>(to.Height()) / from.Height();
  // A matrix that cairo can't invert puts the context into an error state that cairo_restore
  // doesn't clear, and every later drawing on it would be lost. Such factors are therefore turned
  // away before they reach the context.
  if (!DrawableScale(sx) || !DrawableScale(sy)) return;
  cairo_translate(cr, to.left, to.top);
  cairo_scale(cr, sx, sy);
  // The source is fixed in the coordinates in force at this call, so it has to follow the
  // translate and scale. The negative offset brings the pixel at from.left, from.top to the
  // origin.
  cairo_set_source_surface(cr, source, -from.left, -from.top);
  // Setting a source makes a new pattern, so the filter has to be set afterwards. Nearest keeps
  // the source's exact colours, without blends between neighbouring pixels.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, from.Width(), from.Height());
  cairo_fill(cr);
}

// The bitmap combined with white paper through a raster operation.
Bitmap OnWhitePaper(const Bitmap& bitmap, uint32_t rop) {
  // Works on a copy, so the caller's bitmap keeps its pixels. The top byte of each pixel is
  // preserved and only the colour is combined: kSrcInvert turns 0x00FF00 into 0xFF00FF, while
  // kSrcAnd leaves it as it was.
  Bitmap out = bitmap.Copy();
  cairo_surface_flush(out.surface());
  unsigned char* data = cairo_image_surface_get_data(out.surface());
  int stride = cairo_image_surface_get_stride(out.surface());
  for (int32_t y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int32_t x = 0; x < out.width(); ++x)
      row[x] = (row[x] & 0xFF000000u) | (CombineSource(rop, row[x] & 0xFFFFFF, 0xFFFFFF) & 0xFFFFFF);
  }
  cairo_surface_mark_dirty(out.surface());
  return out;
}

}  // namespace

void DeviceContext::StretchBitmap(const Bitmap& bitmap, const Rect& source, const Rect& destination, uint32_t rop) {
  if (bitmap.IsEmpty()) return;
  // The recorder gets the operation as the caller gave it, so this comes before the white-paper
  // substitution.
  if (recorder_) return recorder_->StretchDib(*this, bitmap, source, destination, rop);
  // The inner call passes kSrcCopy, so it can't come through here again and ends in the plain copy
  // below.
  if (!raster_ && rop != kSrcCopy) return StretchBitmap(OnWhitePaper(bitmap, rop), source, destination, kSrcCopy);
  if (rop == kSrcCopy) {
    cairo_save(cr_);
    Prepare(cr_, true);
    DrawScaled(cr_, bitmap.surface(), source, destination);
    cairo_restore(cr_);
    return;
  }
  // Other operations combine bits: scale the source into a scratch image first (only the
  // part that lands on the surface), then combine pixel by pixel inside the clip.
  Point a = LogicalToDevice({destination.left, destination.top});
  Point b = LogicalToDevice({destination.right, destination.bottom});
  // Sorted corners give a rectangle with left <= right and top <= bottom even if the mapping swaps
  // them.
  Rect target{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  // With device corners (-10, 5) and (30, 25) on a 100 by 100 surface, visible is {0, 5, 30, 25}
  // and the scratch image is 30 by 20. The source is then drawn to {-10, 0, 30, 20} in it, so the
  // scale still comes from the whole target.
  Rect visible = IntersectRects(target, {0, 0, width_, height_});
  if (visible.IsEmpty()) return;
  Bitmap scratch(visible.Width(), visible.Height());
  if (scratch.IsEmpty()) return;
  cairo_t* s = cairo_create(scratch.surface());
  DrawScaled(s, bitmap.surface(), source,
             {target.left - visible.left, target.top - visible.top, target.right - visible.left,
              target.bottom - visible.top});
  cairo_destroy(s);
  cairo_surface_flush(scratch.surface());
  // Both surfaces are flushed before their memory is touched, so that drawing cairo still holds
  // back is in the pixels that are read here.
  cairo_surface_flush(surface_);
  const unsigned char* from = cairo_image_surface_get_data(scratch.surface());
  int from_stride = cairo_image_surface_get_stride(scratch.surface());
  unsigned char* to = cairo_image_surface_get_data(surface_);
  int to_stride = cairo_image_surface_get_stride(surface_);
  for (int32_t y = visible.top; y < visible.bottom; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(from + (y - visible.top) * from_stride);
    auto* out = reinterpret_cast<uint32_t*>(to + y * to_stride);
    for (int32_t x = visible.left; x < visible.right; ++x) {
      // Direct writes pass cairo's own clipping by, so the region is tested for each pixel. It is
      // kept in device pixels, as x and y are here.
      if (clip_ && !cairo_region_contains_point(clip_, x, y)) continue;
      // The outer mask matters for kDstInvert, whose complement also sets the top byte. That byte
      // of the destination is kept as it was.
      uint32_t value = CombineSource(rop, in[x - visible.left] & 0xFFFFFF, out[x] & 0xFFFFFF) & 0xFFFFFF;
      out[x] = (out[x] & 0xFF000000u) | value;
    }
  }
  // Tells cairo that the memory changed behind its back, so that later drawing doesn't use stale
  // contents.
  cairo_surface_mark_dirty(surface_);
}

void DeviceContext::TransparentBitmap(const Bitmap& bitmap, const Rect& source, const Rect& destination,
                                      Colour key) {
  if (bitmap.IsEmpty()) return;
  Bitmap keyed(bitmap.width(), bitmap.height(), 0, true);
  cairo_surface_flush(bitmap.surface());
  cairo_surface_flush(keyed.surface());
  const unsigned char* from = cairo_image_surface_get_data(bitmap.surface());
  int from_stride = cairo_image_surface_get_stride(bitmap.surface());
  unsigned char* to = cairo_image_surface_get_data(keyed.surface());
  int to_stride = cairo_image_surface_get_stride(keyed.surface());
  // Puts the key in the pixel layout 0xRRGGBB, so it can be compared with a masked pixel directly.
  uint32_t key_pixel = (RedOf(key) << 16) | (GreenOf(key) << 8) | BlueOf(key);
  for (int32_t y = 0; y < bitmap.height(); ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(from + y * from_stride);
    auto* out = reinterpret_cast<uint32_t*>(to + y * to_stride);
    for (int32_t x = 0; x < bitmap.width(); ++x) {
      uint32_t rgb = in[x] & 0xFFFFFF;
      // Pixels with zero alpha are left out whatever their colour bits say. Others in a bitmap
      // with alpha take their colour from PixelAt instead of the raw bits.
      bool see_through = bitmap.HasAlpha() && (in[x] >> 24) == 0;
      if (bitmap.HasAlpha() && !see_through) {
        Colour c = bitmap.PixelAt(x, y);
        rgb = (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c);
      }
      // Each pixel ends up either wholly transparent or wholly opaque, so a partly transparent
      // source pixel is drawn at full strength. A zero pixel leaves the destination as it is in
      // the copy that follows.
      out[x] = see_through || rgb == key_pixel ? 0 : 0xFF000000u | rgb;
    }
  }
  cairo_surface_mark_dirty(keyed.surface());
  StretchBitmap(keyed, source, destination, kSrcCopy);
}

}  // namespace platform

namespace platform {

void DeviceContext::PlgBlt(const Bitmap& bitmap, const Rect& source, const Point corners[3]) {
  if (bitmap.IsEmpty() || source.Width() == 0 || source.Height() == 0) return;
  if (recorder_) return recorder_->Parallelogram(*this, bitmap, source, corners);
  // The affine map that takes the source rectangle's corners to the three points.
  double ux = static_cast<double>(corners[1].x - corners[0].x) / source.Width();
  double uy = static_cast<double>(corners[1].y - corners[0].y) / source.Width();
  // For a 10 by 20 source and corners (0, 0), (20, 10) and (0, 40), u is (2, 1) and v is (0, 2).
  // The source point (5, 10) then lands at (10, 25).
  double vx = static_cast<double>(corners[2].x - corners[0].x) / source.Height();
  double vy = static_cast<double>(corners[2].y - corners[0].y) / source.Height();
  // The edge lengths alone don't show a collapsed shape. Edges (1, 1) and (2, 2) have fair lengths
  // but a determinant of 0, which the third test catches.
  if (!DrawableScale(std::hypot(ux, uy)) || !DrawableScale(std::hypot(vx, vy)) ||
      !DrawableScale(std::sqrt(std::fabs(ux * vy - uy * vx))))
    return;
  cairo_matrix_t map;
  cairo_matrix_init(&map, ux, uy, vx, vy, corners[0].x, corners[0].y);
  cairo_save(cr_);
  Prepare(cr_, true);
  // Multiplies onto the matrix that Prepare set, so the corners still count as logical units.
  // Setting the source before this would leave the image unsheared.
  cairo_transform(cr_, &map);
  cairo_set_source_surface(cr_, bitmap.surface(), -source.left, -source.top);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr_, 0, 0, source.Width(), source.Height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

}  // namespace platform
