// Device contexts: the drawing model the suite's programs were written for (a selected pen,
// brush and font, text colour, background mode and colour, raster operation, clip region,
// world transform) over a cairo image surface. Shapes are drawn without antialiasing so that
// they land on whole pixels; raster operations other than plain copy are done on the pixels.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/types.h"

namespace platform {

struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
};

// Formats of DrawText.
enum : uint32_t {
  kDtLeft = 0x0,
  kDtCenter = 0x1,
  kDtRight = 0x2,
  kDtVCenter = 0x4,
  kDtBottom = 0x8,
  kDtWordBreak = 0x10,
  kDtSingleLine = 0x20,
  kDtExpandTabs = 0x40,
  kDtNoClip = 0x100,
  kDtCalcRect = 0x400,
  kDtEditControl = 0x2000,
};

class MetafileRecorder;

class DeviceContext {
 public:
  // Draws into an image surface, which must outlive the context.
  explicit DeviceContext(cairo_surface_t* surface);
  // Draws onto a page of a vector surface (a printer's PDF) whose device units the caller
  // has set up, width by height of them. Paper cannot be read back: raster operations
  // other than plain copy act as if on white paper, and GetPixel answers CLR_INVALID.
  DeviceContext(cairo_surface_t* surface, int32_t width, int32_t height);
  explicit DeviceContext(Bitmap& bitmap) : DeviceContext(bitmap.surface()) {}
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Selection answers what was selected before.
  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  std::shared_ptr<const Font> SelectFont(std::shared_ptr<const Font> font);
  const Pen& pen() const { return pen_; }
  const Brush& brush() const { return brush_; }
  const std::shared_ptr<const Font>& font() const { return font_; }

  Colour SetTextColour(Colour colour);
  Colour SetBkColour(Colour colour);
  int32_t SetBkMode(int32_t mode);
  int32_t SetRop2(int32_t rop);
  uint32_t SetTextAlign(uint32_t align);
  int32_t SetPolyFillMode(int32_t mode);
  int32_t SetGraphicsMode(int32_t mode);
  int32_t rop2() const { return rop2_; }
  Colour text_colour() const { return text_colour_; }
  Colour bk_colour() const { return bk_colour_; }
  int32_t bk_mode() const { return bk_mode_; }
  uint32_t text_align() const { return text_align_; }
  int32_t fill_mode() const { return fill_mode_; }
  int32_t graphics_mode() const { return graphics_mode_; }

  // The world transform applies only in the advanced graphics mode.
  bool SetWorldTransform(const Transform& transform);
  Transform GetWorldTransform() const { return transform_; }
  // Logical to device points and back through the world transform.
  Point LogicalToDevice(Point p) const;
  Point DeviceToLogical(Point p) const;

  // Clipping. The clip region is kept in device pixels; a logical rectangle is mapped first.
  void SelectClipRect(const Rect* device_rect);  // null: no clipping
  void IntersectClipRect(const Rect& logical);
  void ExcludeClipRect(const Rect& logical);
  Rect GetClipBox() const;  // logical bounding box of the visible part
  // The clip region as it stands (null: none), to be put back by RestoreClip.
  std::shared_ptr<cairo_region_t> SaveClip() const;
  void RestoreClip(const std::shared_ptr<cairo_region_t>& saved);

  // Lines and shapes with the selected pen and brush; rectangles exclude right and bottom.
  Point MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  void Polyline(std::span<const Point> points);
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t corner_width,
                 int32_t corner_height);
  void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Counter-clockwise from the radial through (xs, ys) to the radial through (xe, ye).
  void Arc(const Rect& box, Point start, Point end);
  void Pie(const Rect& box, Point start, Point end);
  void Chord(const Rect& box, Point start, Point end);
  void Polygon(std::span<const Point> points);
  void FillRect(const Rect& rect, const Brush& brush);
  // Shades a rectangle from one colour to another, left to right or top to bottom.
  void GradientFillRect(const Rect& rect, Colour from, Colour to, bool horizontal);
  void InvertRect(const Rect& rect);
  Colour GetPixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, Colour colour);

  // Text in the selected font; texts are Windows-1252 bytes.
  void TextOut(int32_t x, int32_t y, std::string_view text);
  // Tabs expand to stops every eight average character widths from x.
  void TabbedTextOut(int32_t x, int32_t y, std::string_view text);
  Size GetTextExtent(std::string_view text) const;
  Size GetTabbedTextExtent(std::string_view text) const;
  TextMetrics GetTextMetrics() const;
  // Lays text out in a rectangle; answers the height of the text. kDtCalcRect only measures
  // and sets the rectangle's right and bottom.
  int32_t DrawText(std::string_view text, Rect& rect, uint32_t format);

  // Copies a part of a bitmap to a destination rectangle, scaled, through a raster operation.
  void StretchBitmap(const Bitmap& bitmap, const Rect& source, const Rect& destination,
                     uint32_t rop = kSrcCopy);
  // As StretchBitmap with source copy, leaving out source pixels of the key colour.
  void TransparentBitmap(const Bitmap& bitmap, const Rect& source, const Rect& destination, Colour key);
  // Copies a part of a bitmap onto the parallelogram whose upper-left, upper-right and
  // lower-left corners are given (logical units).
  void PlgBlt(const Bitmap& bitmap, const Rect& source, const Point corners[3]);

  // While a recorder is set, drawing calls become its records and draw nothing here.
  void SetRecorder(MetafileRecorder* recorder) { recorder_ = recorder; }

 private:
  // Sets clip, transform and antialiasing of a context for a drawing in logical units.
  void Prepare(cairo_t* cr, bool logical) const;
  // Fills the path that build_path makes with the brush (through the raster operation).
  template <typename Path>
  void FillWithBrush(const Path& build_path);
  template <typename Path>
  void StrokeWithPen(const Path& build_path);
  // Paints the pixels that a path covers with a colour through a raster operation.
  template <typename Path>
  void ApplyRop(const Path& build_path, bool stroke, Colour colour, cairo_pattern_t* hatch);
  void SetPenStroke(cairo_t* cr) const;
  double PenOffset() const;
  int32_t PenWidth() const;
  void DrawShape(double left, double top, double right, double bottom,
                 void (*shape)(cairo_t*, double, double, double, double, const void*), const void* extra,
                 bool fill);
  void DrawTextLine(int32_t x, int32_t y, std::string_view text, bool tabs);
  cairo_pattern_t* HatchPattern(Colour colour) const;

  cairo_surface_t* surface_;
  bool raster_;  // an image surface, whose pixels can be read and combined
  cairo_t* cr_;
  int32_t width_;
  int32_t height_;
  Pen pen_;
  Brush brush_{kBsSolid, 0xFFFFFF, 0};
  std::shared_ptr<const Font> font_;
  Colour text_colour_ = 0;
  Colour bk_colour_ = 0xFFFFFF;
  int32_t bk_mode_ = kOpaque;
  int32_t rop2_ = kR2CopyPen;
  uint32_t text_align_ = kTaLeft | kTaTop;
  int32_t fill_mode_ = kAlternate;
  int32_t graphics_mode_ = kGmCompatible;
  Transform transform_;
  Point position_;
  cairo_region_t* clip_ = nullptr;
  MetafileRecorder* recorder_ = nullptr;
};

// The pixel value of applying a binary raster operation to a pen colour and a pixel,
// both 24-bit 0xRRGGBB.
uint32_t ApplyRop2(int32_t rop, uint32_t pen, uint32_t pixel);

}  // namespace platform
