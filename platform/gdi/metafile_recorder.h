// What a recording device context calls instead of drawing: each call becomes EMF records,
// preceded by the records that bring the metafile's pen, brush, font, colours, modes and
// world transform to the device's present state. The bounds of what is drawn are kept in
// device units.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/dc.h"

namespace platform {

class MetafileRecorder {
 public:
  MetafileRecorder();

  void Line(const DeviceContext& dc, Point from, Point to);
  // kPolyline or kPolygon.
  void Points(const DeviceContext& dc, uint32_t type, std::span<const Point> points);
  // kRectangle or kEllipse.
  void Box(const DeviceContext& dc, uint32_t type, const Rect& box);
  void RoundRect(const DeviceContext& dc, const Rect& box, Size corner);
  // kArc, kChord or kPie.
  void ArcShape(const DeviceContext& dc, uint32_t type, const Rect& box, Point start, Point end);
  void FillRect(const DeviceContext& dc, const Rect& rect, const Brush& brush);
  void Gradient(const DeviceContext& dc, const Rect& rect, Colour from, Colour to, bool horizontal);
  void Pixel(const DeviceContext& dc, Point at, Colour colour);
  // One run of text whose top-left (for the device's vertical alignment) is at `at`.
  void Text(const DeviceContext& dc, Point at, std::string_view text);
  void StretchDib(const DeviceContext& dc, const Bitmap& bitmap, const Rect& source, const Rect& destination,
                  uint32_t rop);
  void Parallelogram(const DeviceContext& dc, const Bitmap& bitmap, const Rect& source, const Point corners[3]);
  // kIntersectClipRect or kExcludeClipRect, in logical units.
  void ClipRect(const DeviceContext& dc, uint32_t type, const Rect& rect);
  void ResetClip();
  void SaveDc();
  void RestoreDc();
  void SelectPalette(std::span<const uint32_t> entries);
  // The text the header describes the metafile with (Windows-1252); none when empty.
  void SetDescription(const std::string& text) { description_ = text; }

  // The whole metafile: header, records, end record.
  std::vector<uint8_t> Finish();

 private:
  // What the records so far have selected and set.
  struct Selected {
    uint32_t pen = 0, brush = 0, font = 0;  // handle indexes; 0 until one is made
    Pen pen_value;
    Brush brush_value;
    std::shared_ptr<const Font> font_value;
    Colour text_colour = 0, bk_colour = 0xFFFFFF;
    int32_t bk_mode = kOpaque, rop = kR2CopyPen, fill_mode = kAlternate;
    uint32_t align = 0;
    Transform transform;
  };

  void Add(std::vector<uint8_t> record);
  void SetValue(uint32_t type, uint32_t value);
  uint32_t NewHandle();
  void Replace(uint32_t& selected, uint32_t handle);
  void SyncPen(const Pen& pen);
  void SyncBrush(const Brush& brush);
  void SyncFont(const std::shared_ptr<const Font>& font);
  void SyncTransform(const DeviceContext& dc);
  void SyncRop(int32_t rop);
  void SyncShape(const DeviceContext& dc, bool fill);
  Transform DeviceTransform(const DeviceContext& dc) const;
  // Widens the bounds by the pixels of a logical area (right and bottom outside it) mapped to
  // the device, grown by `margin` pixels.
  void Touch(const DeviceContext& dc, double left, double top, double right, double bottom, double margin);
  double PenMargin(const DeviceContext& dc) const;

  std::vector<uint8_t> body_;
  uint32_t records_ = 0;
  std::vector<bool> handles_{true};  // index 0 is the metafile itself
  Selected selected_;
  std::vector<Selected> saved_;
  std::vector<uint32_t> palette_;
  std::string description_;
  bool drawn_ = false;
  double bounds_[4] = {0, 0, 0, 0};
};

}  // namespace platform
