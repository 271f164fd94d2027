// The records a recording device context writes, and the header and end record that close
// the metafile.
#include "platform/gdi/metafile_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/base/cp1252.h"
#include "platform/gdi/graphics_library.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/metafile_format.h"

namespace platform {
namespace {

using emf::RecordWriter;

// The reference device of every recording: a screen of 96 pixels an inch.
constexpr Size kReferencePixels{1920, 1440};
// 1920 pixels at 96 an inch are 20 inches, or 508 mm, and 1440 are 15 inches, or 381 mm. Change
// the pixels and the millimetres together.
constexpr Size kReferenceMillimetres{508, 381};
constexpr double kHundredthsPerPixel = 2540.0 / 96.0;

// The comparison is exact; a tiny difference merely costs one more transform record.
bool SameTransform(const Transform& a, const Transform& b) {
  return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22 && a.dx == b.dx && a.dy == b.dy;
}

// The face without the style words the font took from it.
std::string PlainFace(const std::string& face) {
  size_t cut = face.size();
  for (const char* word : {" Bold", " Italic", " Underline", " Strikeout"}) {
    auto it = std::search(face.begin(), face.end(), word, word + std::strlen(word),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    // The earliest style word wins, whatever its place in the list: "Arial Bold Italic" is cut at
    // 5. A word that is not found yields the full length and changes nothing.
    cut = std::min(cut, static_cast<size_t>(it - face.begin()));
  }
  return face.substr(0, cut);
}

// Each byte becomes exactly one UTF-16 unit, which Text relies on when it pairs characters with
// advances.
std::u16string Utf16(std::string_view cp1252) {
  std::u16string out;
  for (unsigned char c : cp1252) out.push_back(static_cast<char16_t>(Cp1252ToCodePoint(c)));
  return out;
}

}  // namespace

MetafileRecorder::MetafileRecorder() = default;

// The body and its count grow together here. The header and end record do not pass through, so
// Finish adds two to the count.
void MetafileRecorder::Add(std::vector<uint8_t> record) {
  body_.insert(body_.end(), record.begin(), record.end());
  ++records_;
}

void MetafileRecorder::SetValue(uint32_t type, uint32_t value) { Add(RecordWriter(type).U32(value).Finish()); }

// The lowest free slot is reused and slot 0 is never given out, because Replace takes a handle of
// 0 to mean that nothing is selected yet. With 1 and 3 in use, the next handle is 2.
uint32_t MetafileRecorder::NewHandle() {
  auto free = std::find(handles_.begin() + 1, handles_.end(), false);
  if (free == handles_.end()) {
    handles_.push_back(true);
    return static_cast<uint32_t>(handles_.size() - 1);
  }
  *free = true;
  return static_cast<uint32_t>(free - handles_.begin());
}

// Selects a new object (or a stock one) and deletes the one it replaces.
void MetafileRecorder::Replace(uint32_t& selected, uint32_t handle) {
  // The new object is selected before the old one is deleted, so the player never deletes an
  // object that is still selected.
  SetValue(emf::kSelectObject, handle);
  uint32_t old = std::exchange(selected, handle);
  // Stock objects have no slot in handles_ and must not be deleted; their flag bit would also make
  // a wild index.
  if (old != 0 && !(old & emf::kStockObject)) {
    SetValue(emf::kDeleteObject, old);
    handles_[old] = false;
  }
}

void MetafileRecorder::SyncPen(const Pen& pen) {
  const Pen& was = selected_.pen_value;
  // A handle of 0 forces the first record even if the pen equals the initial value. The test must
  // come before the assignment below, because was refers to the stored value itself.
  if (selected_.pen && was.style == pen.style && was.width == pen.width && was.colour == pen.colour) return;
  selected_.pen_value = pen;
  if (pen.style == kPsNull) {
    // The stock pen is always available to a player, so it takes neither a create record nor a
    // slot.
    Replace(selected_.pen, emf::kStockObject | emf::kStockNullPen);
    return;
  }
  // The old handle is still in use at this point, so the new one differs from it. With pens alone,
  // the handles go 1, 2, 1, 2.
  uint32_t handle = NewHandle();
  Add(RecordWriter(emf::kCreatePen).U32(handle).I32(pen.style).I32(pen.width).I32(0).U32(pen.colour).Finish());
  Replace(selected_.pen, handle);
}

void MetafileRecorder::SyncBrush(const Brush& brush) {
  const Brush& was = selected_.brush_value;
  // This works as in SyncPen, with the hatch compared too, since a brush's pattern depends on it.
  if (selected_.brush && was.style == brush.style && was.colour == brush.colour && was.hatch == brush.hatch) return;
  selected_.brush_value = brush;
  if (brush.style == kBsHollow) {
    Replace(selected_.brush, emf::kStockObject | emf::kStockNullBrush);
    return;
  }
  uint32_t handle = NewHandle();
  Add(RecordWriter(emf::kCreateBrushIndirect).U32(handle).I32(brush.style).U32(brush.colour).I32(brush.hatch).Finish());
  Replace(selected_.brush, handle);
}

void MetafileRecorder::SyncFont(const std::shared_ptr<const Font>& font) {
  // Fonts are compared by pointer, so an equal font made separately gets a new record. Holding the
  // shared pointer keeps the old font alive, so its address cannot come back as a different font.
  if (selected_.font && selected_.font_value == font) return;
  selected_.font_value = font;
  if (!font) {
    Replace(selected_.font, emf::kStockObject | emf::kStockSystemFont);
    return;
  }
  const LogFont& lf = font->description();
  uint32_t handle = NewHandle();
  RecordWriter w(emf::kExtCreateFontIndirectW);
  // The escapement is written a second time as the orientation, so the characters turn with their
  // line.
  w.U32(handle).I32(lf.height).I32(lf.width).I32(lf.escapement).I32(lf.escapement);
  w.I32(font->bold() ? kFwBold : kFwNormal);
  uint8_t flags[8] = {font->italic(), font->underline(), font->strikeout(), 0, 0, 0,
                      static_cast<uint8_t>(lf.antialiased ? 4 : 3), 0};
  w.Bytes(flags);
  // The face field has 32 units, so at most 31 are used and at least one zero ends the name. The
  // style words are dropped because the weight and flags already carry them.
  std::u16string face = Utf16(PlainFace(lf.face)).substr(0, 31);
  for (size_t i = 0; i < 32; ++i) w.U16(i < face.size() ? face[i] : 0);
  Add(w.Finish());
  Replace(selected_.font, handle);
}

Transform MetafileRecorder::DeviceTransform(const DeviceContext& dc) const {
  // The world transform counts only in advanced mode; in other modes a default one is used, for
  // the records as well as for the bounds.
  return dc.graphics_mode() == kGmAdvanced ? dc.GetWorldTransform() : Transform{};
}

void MetafileRecorder::SyncTransform(const DeviceContext& dc) {
  Transform t = DeviceTransform(dc);
  if (SameTransform(t, selected_.transform)) return;
  selected_.transform = t;
  Add(RecordWriter(emf::kSetWorldTransform).TransformField(t).Finish());
}

void MetafileRecorder::SyncRop(int32_t rop) {
  if (selected_.rop == rop) return;
  selected_.rop = rop;
  SetValue(emf::kSetRop2, static_cast<uint32_t>(rop));
}

// Call this before adding the shape's own record, because a player draws with whatever is selected
// at that moment. Shapes without an interior pass false and leave the recorded brush alone.
void MetafileRecorder::SyncShape(const DeviceContext& dc, bool fill) {
  SyncTransform(dc);
  SyncPen(dc.pen());
  if (fill) SyncBrush(dc.brush());
  SyncRop(dc.rop2());
}

double MetafileRecorder::PenMargin(const DeviceContext& dc) const {
  // A pen of one pixel stays on the pixels of its path.
  if (dc.pen().style == kPsNull) return 0;
  // Half of the width beyond the first pixel lies on each side of the path: a pen 5 wide gives 2,
  // and widths of 0 and 1 give none.
  return std::max(0, dc.pen().width - 1) / 2.0;
}

void MetafileRecorder::Touch(const DeviceContext& dc, double left, double top, double right, double bottom,
                             double margin) {
  Transform t = DeviceTransform(dc);
  // The margin is scaled by the square root of the determinant, an average of both directions:
  // scaling by 2 across and 8 down gives 4.
  double scale = std::sqrt(std::fabs(t.m11 * t.m22 - t.m12 * t.m21));
  // All four corners are transformed, since after a turn any of them can be the outermost.
  double xs[2] = {left, right}, ys[2] = {top, bottom};
  for (double x : xs) {
    for (double y : ys) {
      double dx = t.m11 * x + t.m21 * y + t.dx, dy = t.m12 * x + t.m22 * y + t.dy;
      double box[4] = {dx - margin * scale, dy - margin * scale, dx + margin * scale, dy + margin * scale};
      // The first corner replaces the bounds outright, so what they held before drawing does not
      // count.
      if (!drawn_) {
        std::copy(box, box + 4, bounds_);
        drawn_ = true;
        continue;
      }
      bounds_[0] = std::min(bounds_[0], box[0]);
      bounds_[1] = std::min(bounds_[1], box[1]);
      bounds_[2] = std::max(bounds_[2], box[2]);
      bounds_[3] = std::max(bounds_[3], box[3]);
    }
  }
}

void MetafileRecorder::Line(const DeviceContext& dc, Point from, Point to) {
  SyncShape(dc, false);
  Add(RecordWriter(emf::kMoveToEx).PointField(from).Finish());
  Add(RecordWriter(emf::kLineTo).PointField(to).Finish());
  // The ends may come in either order, and the added one takes in the pixel at the far end. From
  // (10, 10) to (3, 20) covers 3 to 11 across and 10 to 21 down.
  Touch(dc, std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1, std::max(from.y, to.y) + 1,
        PenMargin(dc));
}

void MetafileRecorder::Points(const DeviceContext& dc, uint32_t type, std::span<const Point> points) {
  SyncShape(dc, type == emf::kPolygon);
  // The fill mode matters only to a polygon, so a change waits until the next one is drawn.
  if (type == emf::kPolygon && selected_.fill_mode != dc.fill_mode()) {
    selected_.fill_mode = dc.fill_mode();
    SetValue(emf::kSetPolyFillMode, static_cast<uint32_t>(dc.fill_mode()));
  }
  // The box starts inside out, so the first point sets all four sides.
  Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (Point p : points) {
    box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
  }
  RecordWriter w(type);
  w.RectField(box).U32(static_cast<uint32_t>(points.size()));
  for (Point p : points) w.PointField(p);
  Add(w.Finish());
  Touch(dc, box.left, box.top, box.right + 1, box.bottom + 1, PenMargin(dc));
}

void MetafileRecorder::Box(const DeviceContext& dc, uint32_t type, const Rect& box) {
  SyncShape(dc, true);
  Add(RecordWriter(type).RectField(box).Finish());
  // The record keeps the corners as the caller gave them, while the bounds need them in order.
  Touch(dc, std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
        std::max(box.top, box.bottom), PenMargin(dc));
}

void MetafileRecorder::RoundRect(const DeviceContext& dc, const Rect& box, Size corner) {
  SyncShape(dc, true);
  Add(RecordWriter(emf::kRoundRect).RectField(box).I32(corner.cx).I32(corner.cy).Finish());
  Touch(dc, std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
        std::max(box.top, box.bottom), PenMargin(dc));
}

void MetafileRecorder::ArcShape(const DeviceContext& dc, uint32_t type, const Rect& box, Point start, Point end) {
  // An open arc has no interior; the other arc shapes are filled and need the brush.
  SyncShape(dc, type != emf::kArc);
  Add(RecordWriter(type).RectField(box).PointField(start).PointField(end).Finish());
  Touch(dc, std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
        std::max(box.top, box.bottom), PenMargin(dc));
}

// A filled rectangle without an outline covers one pixel less each way than FillRect does.
void MetafileRecorder::FillRect(const DeviceContext& dc, const Rect& rect, const Brush& brush) {
  SyncTransform(dc);
  // The pen and brush used here are not the context's own. Since selected_ remembers them, the
  // next shape's SyncShape sees the difference and selects the context's again.
  SyncPen({kPsNull, 0, 0});
  SyncBrush(brush);
  SyncRop(kR2CopyPen);
  // A rectangle from 0 to 10 is recorded as 0 to 11, so that without an outline it fills ten
  // pixels. The bounds below use the rectangle as given.
  Add(RecordWriter(emf::kRectangle).RectField({rect.left, rect.top, rect.right + 1, rect.bottom + 1}).Finish());
  Touch(dc, rect.left, rect.top, rect.right, rect.bottom, 0);
}

void MetafileRecorder::Gradient(const DeviceContext& dc, const Rect& rect, Colour from, Colour to, bool horizontal) {
  SyncTransform(dc);
  RecordWriter w(emf::kGradientFill);
  // The record's bounds include their last pixel, hence the minus one. After them come two
  // vertices, one rectangle and the direction.
  w.RectField({rect.left, rect.top, rect.right - 1, rect.bottom - 1}).U32(2).U32(1).U32(horizontal ? 0 : 1);
  for (auto [p, c] : {std::pair{Point{rect.left, rect.top}, from}, std::pair{Point{rect.right, rect.bottom}, to}}) {
    // Vertex colours have 16 bits, so each 8-bit part moves to the high byte: 0xFF becomes 0xFF00.
    w.PointField(p).U16(static_cast<uint16_t>(RedOf(c) << 8)).U16(static_cast<uint16_t>(GreenOf(c) << 8));
    w.U16(static_cast<uint16_t>(BlueOf(c) << 8)).U16(0);
  }
  // These are the indices of the rectangle's two corners in the vertex list above.
  w.U32(0).U32(1);
  Add(w.Finish());
  Touch(dc, rect.left, rect.top, rect.right, rect.bottom, 0);
}

void MetafileRecorder::Pixel(const DeviceContext& dc, Point at, Colour colour) {
  SyncTransform(dc);
  Add(RecordWriter(emf::kSetPixelV).PointField(at).U32(colour).Finish());
  Touch(dc, at.x, at.y, at.x + 1, at.y + 1, 0);
}

void MetafileRecorder::Text(const DeviceContext& dc, Point at, std::string_view text) {
  SyncTransform(dc);
  SyncFont(dc.font());
  if (selected_.text_colour != dc.text_colour()) {
    selected_.text_colour = dc.text_colour();
    SetValue(emf::kSetTextColor, dc.text_colour());
  }
  if (selected_.bk_mode != dc.bk_mode()) {
    selected_.bk_mode = dc.bk_mode();
    SetValue(emf::kSetBkMode, static_cast<uint32_t>(dc.bk_mode()));
  }
  // The background colour shows only behind opaque text, so a change made in transparent mode is
  // written with the next opaque run.
  if (dc.bk_mode() == kOpaque && selected_.bk_colour != dc.bk_colour()) {
    selected_.bk_colour = dc.bk_colour();
    SetValue(emf::kSetBkColor, dc.bk_colour());
  }
  // Runs are placed by their left end; only the vertical alignment is the device's.
  uint32_t align = dc.text_align() & kTaBaseline;
  if (selected_.align != align) {
    selected_.align = align;
    SetValue(emf::kSetTextAlign, align);
  }
  std::u16string chars = Utf16(text);
  auto n = static_cast<uint32_t>(chars.size());
  RecordWriter w(emf::kExtTextOutW);
  Size extent = dc.GetTextExtent(text);
  Rect box{at.x, at.y, at.x + extent.cx, at.y + extent.cy};
  w.RectField(box).U32(static_cast<uint32_t>(dc.graphics_mode())).F32(0).F32(0);
  // The advances start after the string, rounded up to four bytes: 5 characters take 10 bytes and
  // the list begins 12 after string_at. The Pad call below has to agree with this.
  uint32_t string_at = emf::kExtTextOutFixed, dx_at = string_at + ((2 * n + 3) & ~3u);
  w.PointField(at).U32(n).U32(string_at).U32(0).RectField({0, 0, -1, -1}).U32(dx_at);
  for (char16_t c : chars) w.U16(c);
  w.Pad();
  int32_t before = 0;
  // Advances are differences between the widths of growing prefixes, so they add up to the width
  // of the whole run. Prefix widths of 7, 13 and 20 give 7, 6 and 7.
  for (size_t i = 1; i <= text.size(); ++i) {
    int32_t width = dc.GetTextExtent(text.substr(0, i)).cx;
    w.I32(width - before);
    before = width;
  }
  Add(w.Finish());
  Touch(dc, box.left, box.top, box.right, box.bottom, 0);
}

void MetafileRecorder::StretchDib(const DeviceContext& dc, const Bitmap& bitmap, const Rect& source,
                                  const Rect& destination, uint32_t rop) {
  SyncTransform(dc);
  emf::Dib dib = emf::EncodeDib(bitmap);
  auto info_at = emf::kStretchDiBitsFixed;
  // Offsets count from the start of the record: the header follows the fixed fields and the pixels
  // follow the header, in the order the bytes are added below.
  auto bits_at = info_at + static_cast<uint32_t>(dib.info.size());
  RecordWriter w(emf::kStretchDiBits);
  w.RectField({destination.left, destination.top, destination.right - 1, destination.bottom - 1});
  // A bottom-up DIB counts its source rows from the bottom.
  w.I32(destination.left).I32(destination.top).I32(source.left).I32(bitmap.height() - source.bottom);
  w.I32(source.Width());
  w.I32(source.Height()).U32(info_at).U32(static_cast<uint32_t>(dib.info.size())).U32(bits_at);
  w.U32(static_cast<uint32_t>(dib.bits.size())).U32(0).U32(rop).I32(destination.Width()).I32(destination.Height());
  w.Bytes(dib.info).Bytes(dib.bits);
  Add(w.Finish());
  Touch(dc, destination.left, destination.top, destination.right, destination.bottom, 0);
}

void MetafileRecorder::Parallelogram(const DeviceContext& dc, const Bitmap& bitmap, const Rect& source,
                                     const Point corners[3]) {
  SyncTransform(dc);
  emf::Dib dib = emf::EncodeDib(bitmap);
  // Three corners fix the shape, and the one opposite the first is the sum of the other two less
  // the first: (0, 0), (10, 2) and (3, 8) give (13, 10).
  Point fourth{corners[1].x + corners[2].x - corners[0].x, corners[1].y + corners[2].y - corners[0].y};
  Rect box{std::min({corners[0].x, corners[1].x, corners[2].x, fourth.x}),
           std::min({corners[0].y, corners[1].y, corners[2].y, fourth.y}),
           std::max({corners[0].x, corners[1].x, corners[2].x, fourth.x}),
           std::max({corners[0].y, corners[1].y, corners[2].y, fourth.y})};
  auto info_at = emf::kPlgBltFixed;
  auto bits_at = info_at + static_cast<uint32_t>(dib.info.size());
  RecordWriter w(emf::kPlgBlt);
  w.RectField(box).PointField(corners[0]).PointField(corners[1]).PointField(corners[2]);
  w.I32(source.left).I32(source.top).I32(source.Width()).I32(source.Height()).TransformField({});
  w.U32(0).U32(0).U32(info_at).U32(static_cast<uint32_t>(dib.info.size())).U32(bits_at);
  w.U32(static_cast<uint32_t>(dib.bits.size()));
  for (int i = 0; i < 7; ++i) w.U32(0);  // no mask
  w.Bytes(dib.info).Bytes(dib.bits);
  Add(w.Finish());
  Touch(dc, box.left, box.top, box.right, box.bottom, 0);
}

void MetafileRecorder::ClipRect(const DeviceContext& dc, uint32_t type, const Rect& rect) {
  // The rectangle is in the context's coordinates, so the transform must be current before it is
  // recorded. Clipping draws nothing and leaves the bounds alone.
  SyncTransform(dc);
  Add(RecordWriter(type).RectField(rect).Finish());
}

// Copying a region with no data removes the clip.
void MetafileRecorder::ResetClip() { Add(RecordWriter(emf::kExtSelectClipRgn).U32(0).U32(emf::kRgnCopy).Finish()); }

void MetafileRecorder::SaveDc() {
  Add(RecordWriter(emf::kSaveDc).Finish());
  saved_.push_back(selected_);
}

void MetafileRecorder::RestoreDc() {
  // Without a matching save there is nothing to go back to, so no record is written.
  if (saved_.empty()) return;
  // Minus one asks for the most recently saved state, which matches the top of saved_.
  SetValue(emf::kRestoreDc, static_cast<uint32_t>(-1));
  // Objects made while saved stay in the handle table; the restored ones are selected again.
  selected_ = saved_.back();
  saved_.pop_back();
}

void MetafileRecorder::SelectPalette(std::span<const uint32_t> entries) {
  uint32_t handle = NewHandle();
  RecordWriter w(emf::kCreatePalette);
  w.U32(handle).U16(0x300).U16(static_cast<uint16_t>(entries.size()));
  for (uint32_t e : entries) w.U32(e);
  Add(w.Finish());
  SetValue(emf::kSelectPalette, handle);
  Add(RecordWriter(emf::kRealizePalette).Finish());
  // The entries are kept because Finish repeats them in the end record.
  palette_.assign(entries.begin(), entries.end());
}

// The end record is built first, as the header needs its size for the file's total.
std::vector<uint8_t> MetafileRecorder::Finish() {
  RecordWriter end(emf::kEof);
  auto n = static_cast<uint32_t>(palette_.size());
  end.U32(n).U32(n ? 16 : 0);
  for (uint32_t e : palette_) end.U32(e);
  end.U32(0);
  std::vector<uint8_t> eof = end.Finish();
  // The closing size field is known only once the record is complete, so its placeholder zero is
  // filled in here. An end record without a palette is 20 bytes.
  bytes::PutU32(&eof[eof.size() - 4], static_cast<uint32_t>(eof.size()));

  Rect bounds{0, 0, -1, -1};
  if (drawn_) {
    // The pixels the touched area covers; a turn's rounding in the last bits adds none.
    constexpr double kSlack = 1e-3;
    // Clamping keeps the conversion to an integer in range. The touched area's right and bottom
    // edges lie just past the last pixel, so high steps back by one: 20.0000001 gives 19, where
    // without the slack it would give 20.
    auto low = [](double v) { return static_cast<int32_t>(std::floor(std::clamp(v + kSlack, -1e9, 1e9))); };
    auto high = [](double v) { return static_cast<int32_t>(std::ceil(std::clamp(v - kSlack, -1e9, 1e9))) - 1; };
    bounds = {low(bounds_[0]), low(bounds_[1]), high(bounds_[2]), high(bounds_[3])};
  }
  auto hundredths = [](int32_t pixels) { return static_cast<int32_t>(std::lround(pixels * kHundredthsPerPixel)); };
  Rect frame{hundredths(bounds.left), hundredths(bounds.top), hundredths(bounds.right), hundredths(bounds.bottom)};
  RecordWriter header(emf::kHeader);
  header.RectField(bounds).RectField(frame).U32(emf::kSignature).U32(0x10000);
  // The description follows the header's fields as UTF-16 text ended by two zeros.
  auto description_chars = static_cast<uint32_t>(description_.empty() ? 0 : description_.size() + 2);
  // The text is rounded up to whole groups of four bytes: "abc" with its two zeros is 5 units, or
  // 10 bytes, and takes 12.
  uint32_t header_size = emf::kHeaderSize + (description_chars * 2 + 3) / 4 * 4;
  auto total = static_cast<uint32_t>(header_size + body_.size() + eof.size());
  // Two more records are counted for the header and the end. The handle count is the size of the
  // whole table, including slot 0.
  header.U32(total).U32(records_ + 2).U16(static_cast<uint16_t>(handles_.size())).U16(0);
  header.U32(description_chars).U32(description_chars ? emf::kHeaderSize : 0).U32(n);
  header.I32(kReferencePixels.cx).I32(kReferencePixels.cy);
  header.I32(kReferenceMillimetres.cx).I32(kReferenceMillimetres.cy);
  header.U32(0).U32(0).U32(0);  // no pixel format, no OpenGL
  // The same size again in micrometres: 508 mm is written as 508000.
  header.I32(kReferenceMillimetres.cx * 1000).I32(kReferenceMillimetres.cy * 1000);
  if (description_chars) {
    for (char c : description_) header.U16(static_cast<uint16_t>(Cp1252ToCodePoint(static_cast<uint8_t>(c))));
    header.U16(0).U16(0);
  }
  std::vector<uint8_t> out = header.Finish();
  out.insert(out.end(), body_.begin(), body_.end());
  out.insert(out.end(), eof.begin(), eof.end());
  return out;
}

MetafileRecording::MetafileRecording()
    : scratch_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)),
      recorder_(std::make_unique<MetafileRecorder>()),
      dc_(std::make_unique<DeviceContext>(scratch_)) {
  // The context gets a plain pointer; recorder_ keeps ownership and must outlive its use there.
  dc_->SetRecorder(recorder_.get());
}

MetafileRecording::~MetafileRecording() {
  // The context was built on the scratch surface, so it goes first.
  dc_.reset();
  cairo_surface_destroy(scratch_);
}

void MetafileRecording::SetDescription(const std::string& text) { recorder_->SetDescription(text); }

void MetafileRecording::SelectPalette(std::span<const uint32_t> entries) { recorder_->SelectPalette(entries); }

std::vector<uint8_t> MetafileRecording::Close() {
  // The recorder is detached first, so later drawing on the context adds no records to a finished
  // metafile.
  dc_->SetRecorder(nullptr);
  return recorder_->Finish();
}

}  // namespace platform
