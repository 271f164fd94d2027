// Playing metafiles. Under a mapping that keeps axes axis-aligned (scales and quarter turns,
// the common case) every coordinate is mapped and rounded here and drawn in the device's
// own units, so a metafile played at the scale it was recorded for lands on the same pixels
// as drawing directly; any other mapping is handed to the device as a world transform.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <mutex>
#include <numbers>
#include <string>
#include <tuple>
#include <variant>

#include "platform/base/cp1252.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/metafile_format.h"

namespace platform {

using emf::I32;
using emf::U32;

namespace {

// Mapped coordinates are held within this, well inside what the drawing layer can place.
constexpr double kLargest = 4e6;
// A mapping handed to the device as a transform takes coordinates within this and may scale
// them at most this much, so that what it draws stays within kLargest too.
constexpr int32_t kLargestTurned = 500000;
constexpr double kLargestTurnedScale = 4;
constexpr int32_t kLargestPen = 100000;
constexpr int32_t kLargestFont = 10000;
constexpr size_t kLargestHandleTable = 65536;

// Clamping before the conversion keeps any finite value inside int32_t: 1e12 becomes 4000000.
// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t Round(double v) { return static_cast<int32_t>(std::lround(std::clamp(v, -kLargest, kLargest))); }

// An object slot holds its pen, brush or font by value, and selecting one copies it into the
// state. Deleting or replacing the object afterwards leaves what is selected as it was.
struct PenObject {
  Pen pen;
};
struct BrushObject {
  Brush brush;
};
struct FontObject {
  LogFont font;
};
using Object = std::variant<std::monostate, PenObject, BrushObject, FontObject>;

// Fonts made for playing are kept, as one metafile is played on every paint of its window.
std::shared_ptr<const Font> FontFor(const LogFont& lf) {
  // One cache serves every player in the process, so lookup, clearing and font creation all happen
  // under this lock.
  static std::mutex lock;
  static std::map<std::tuple<int32_t, int32_t, int32_t, int32_t, bool, bool, bool, bool, std::string>,
                  std::shared_ptr<const Font>>
      fonts;
  // Two fonts with equal keys share one entry, so a LogFont field that changes how a font looks
  // has to be part of the key.
  auto key = std::tuple(lf.height, lf.width, lf.escapement, lf.weight, lf.italic, lf.underline, lf.strikeout,
                        lf.antialiased, lf.face);
  std::lock_guard<std::mutex> guard(lock);
  auto found = fonts.find(key);
  if (found != fonts.end()) return found->second;
  // The whole cache is dropped once it has grown past 256 entries. Fonts still selected somewhere
  // live on through their own shared pointers.
  if (fonts.size() > 256) fonts.clear();
  // Whatever Create returns is kept, a null pointer included; DrawText checks for that and draws
  // nothing.
  return fonts[key] = Font::Create(lf);
}

// A transform the drawing layer can apply and invert without losing its way: a file may
// hold any numbers at all.
bool Usable(const Transform& t) {
  auto within = [](double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; };
  // A determinant near zero means the plane is squeezed onto a line or a point and cannot be
  // inverted. Scales of 0.0001 both ways give 1e-8 and are refused.
  double det = t.m11 * t.m22 - t.m12 * t.m21;
  return within(t.m11, 1e6) && within(t.m12, 1e6) && within(t.m21, 1e6) && within(t.m22, 1e6) &&
         within(t.dx, kLargest) && within(t.dy, kLargest) && std::fabs(det) >= 1e-6;
}

// Turns count 16-bit units starting at byte at into one character each, so the result is exactly
// count bytes long. There is no bounds check here: the record must already be known to hold them.
std::string TextOf(std::span<const uint8_t> r, uint32_t at, uint32_t count) {
  std::string text;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t byte = CodePointToCp1252(bytes::GetU16(&r[at + 2 * i]));
    text.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return text;
}

}  // namespace

// The state the records describe, in the metafile's own units. Drawing methods copy what they need
// from it to the device just before they draw, so a record that changes a pen, brush, font or
// colour need not touch the device.
struct MetafilePlayer::State {
  Transform world;
  Pen pen{kPsSolid, 0, 0};
  Brush brush{kBsSolid, 0xFFFFFF, 0};
  LogFont font;
  // False until a font object is selected, and again after the stock system font is; DrawText then
  // uses a height of its own.
  bool has_font = false;
  Colour text_colour = 0, bk_colour = 0xFFFFFF;
  int32_t bk_mode = kOpaque, rop = kR2CopyPen, fill_mode = kAlternate;
  uint32_t align = 0;
  // Filled in when a state is saved. The clip in force lives in the device, and clip records
  // change it there without updating this field.
  std::shared_ptr<cairo_region_t> clip;
  // Indexed by the handle numbers in the records.
  std::vector<Object> objects;
  // The saved states, oldest first. A state inside this list has an empty list of its own, so the
  // stack stays flat.
  std::vector<State> saved;
  std::shared_ptr<cairo_region_t> initial_clip;
};

MetafilePlayer::MetafilePlayer(DeviceContext& dc, const MetafileHeader& header, const Rect& destination)
    : dc_(dc), state_(std::make_unique<State>()) {
  // The frame in the reference device's pixels; the bounds when the header gives no sizes.
  double left = header.bounds.left, top = header.bounds.top, right = header.bounds.right,
         bottom = header.bounds.bottom;
  if (header.device.cx > 0 && header.device.cy > 0 && header.millimetres.cx > 0 && header.millimetres.cy > 0) {
    // Pixels in a hundredth of a millimetre. A device of 1920 pixels and 508 millimetres gives
    // 1920 / 50800, so a frame edge at 2540 lies at pixel 96.
    double per_x = header.device.cx / (header.millimetres.cx * 100.0);
    double per_y = header.device.cy / (header.millimetres.cy * 100.0);
    left = header.frame.left * per_x, right = header.frame.right * per_x;
    top = header.frame.top * per_y, bottom = header.frame.bottom * per_y;
  }
  // A frame without width or height keeps a scale of 1 in that direction instead of dividing by
  // zero.
  double sx = right != left ? (destination.right - destination.left) / (right - left) : 1.0;
  double sy = bottom != top ? (destination.bottom - destination.top) / (bottom - top) : 1.0;
  // The offset brings the frame's left edge exactly onto the destination's. A frame from 0 to 96
  // drawn into 10 to 202 has scale 2 and offset 10, so x = 48 lands on 106.
  placement_ = {sx, 0, 0, sy, destination.left - left * sx, destination.top - top * sy};
  // Handles outside this table are ignored by ApplyState, so its size bounds what the records can
  // reach. It has at least one slot even when the header says zero.
  state_->objects.resize(std::clamp<size_t>(header.handles, 1, kLargestHandleTable));
  // The clip found on entry is what a region reset inside the metafile returns to, and what the
  // destructor puts back.
  state_->initial_clip = dc.SaveClip();
  state_->clip = state_->initial_clip;
  saved_pen_ = dc.pen();
  saved_brush_ = dc.brush();
  saved_font_ = dc.font();
  saved_text_colour_ = dc.text_colour();
  saved_bk_colour_ = dc.bk_colour();
  saved_bk_mode_ = dc.bk_mode();
  saved_rop_ = dc.rop2();
  saved_fill_mode_ = dc.fill_mode();
  saved_align_ = dc.text_align();
}

// The device is held by reference and used here, so it must outlive the player. World transforms
// need no undoing at this point: TransformedDrawing has put each one back when its drawing method
// returned.
MetafilePlayer::~MetafilePlayer() {
  dc_.SelectPen(saved_pen_);
  dc_.SelectBrush(saved_brush_);
  dc_.SelectFont(saved_font_);
  dc_.SetTextColour(saved_text_colour_);
  dc_.SetBkColour(saved_bk_colour_);
  dc_.SetBkMode(saved_bk_mode_);
  dc_.SetRop2(saved_rop_);
  dc_.SetPolyFillMode(saved_fill_mode_);
  dc_.SetTextAlign(saved_align_);
  dc_.RestoreClip(state_->initial_clip);
}

// The order matters: the world transform takes logical units to the reference device's pixels, and
// the placement takes those to the destination.
Transform MetafilePlayer::Mapping() const { return emf::Combine(state_->world, placement_); }

// Both steps are applied in floating point and rounded once at the end, so rounding errors do not
// add up.
Point MetafilePlayer::Map(double x, double y) const {
  Transform t = Mapping();
  return {Round(t.m11 * x + t.m21 * y + t.dx), Round(t.m12 * x + t.m22 * y + t.dy)};
}

// A mirroring mapping swaps the corners, hence the sorting: with m11 = -1 and dx = 100, edges 10
// and 30 become 90 and 70, and the box runs from 70 to 90. Two opposite corners describe the box
// only while the axes stay aligned.
Rect MetafilePlayer::MapBox(const Rect& r) const {
  Point a = Map(r.left, r.top), b = Map(r.right, r.bottom);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

int32_t MetafilePlayer::MapLength(int32_t length) const {
  Transform t = Mapping();
  // The root of the determinant is the geometric mean of the two scales, and it also holds for
  // quarter turns, where m11 and m22 are zero. Scales of 2 and 8 give 4, so a pen 3 wide becomes
  // 12.
  double scale = std::sqrt(std::fabs(t.m11 * t.m22 - t.m12 * t.m21));
  return std::clamp(Round(length * scale), -kLargestPen, kLargestPen);
}

bool MetafilePlayer::AxisAligned() const {
  Transform t = Mapping();
  double size = std::max({std::fabs(t.m11), std::fabs(t.m12), std::fabs(t.m21), std::fabs(t.m22)});
  // The tolerance follows the largest factor, because a quarter turn stored in floats leaves
  // something like 4e-8 where zero is meant. When all the factors are zero, as for an empty
  // destination, the mapping counts as aligned and never becomes a world transform.
  double tiny = size * 1e-6;
  bool scale = std::fabs(t.m12) <= tiny && std::fabs(t.m21) <= tiny;
  bool quarter = std::fabs(t.m11) <= tiny && std::fabs(t.m22) <= tiny;
  return scale || quarter;
}

// Tested on the complete mapping, not on the world transform alone: the placement can push a
// usable world transform beyond these limits. A drawing method that needs the device's transform
// skips the record when this fails.
bool Turnable(const Transform& t) {
  auto within = [](double v, double limit) { return std::fabs(v) <= limit; };
  return Usable(t) && within(t.m11, kLargestTurnedScale) && within(t.m12, kLargestTurnedScale) &&
         within(t.m21, kLargestTurnedScale) && within(t.m22, kLargestTurnedScale) && within(t.dx, kLargestTurned) &&
         within(t.dy, kLargestTurned);
}

// Limits a point without mapping it: 600000 becomes 500000, still in the metafile's units.
Point Held(Point p) {
  return {std::clamp(p.x, -kLargestTurned, kLargestTurned), std::clamp(p.y, -kLargestTurned, kLargestTurned)};
}

// Draws with the device's world transform set to the mapping, for mappings that turn or
// shear: the record's own coordinates then go to the device unchanged.
class TransformedDrawing {
 public:
  // The members are initialised in the order they are declared: the graphics mode is switched
  // first and its earlier value kept, then the device's transform is read.
  TransformedDrawing(DeviceContext& dc, const Transform& mapping)
      : dc_(dc), mode_(dc.SetGraphicsMode(kGmAdvanced)), kept_(dc.GetWorldTransform()) {
    // Outside advanced mode the device's stored transform is taken as not in force, so the mapping
    // is combined with the identity. In advanced mode the device's transform follows the mapping.
    Transform own = mode_ == kGmAdvanced ? kept_ : Transform{};
    dc.SetWorldTransform(emf::Combine(mapping, own));
  }
  // Undone in the reverse order, so the transform is put back while the device is still in
  // advanced mode.
  ~TransformedDrawing() {
    dc_.SetWorldTransform(kept_);
    dc_.SetGraphicsMode(mode_);
  }

 private:
  DeviceContext& dc_;
  int32_t mode_;
  Transform kept_;
};

void MetafilePlayer::DrawShape(const MetafileRecord& record) {
  if (!AxisAligned() && !Turnable(Mapping())) return;
  std::span<const uint8_t> r = record.bytes;
  Rect box = emf::RectAt(r, 8);
  bool aligned = AxisAligned();
  Pen pen = state_->pen;
  // On the aligned path the width is scaled here. On the other path it stays in metafile units,
  // like the coordinates, because the device's transform is in force.
  if (aligned) pen.width = MapLength(pen.width);
  dc_.SelectPen(pen);
  dc_.SelectBrush(state_->brush);
  dc_.SetRop2(state_->rop);
  // Left empty for aligned mappings. When filled, it keeps the transform in force until the method
  // returns, so it must be declared outside the branch that fills it.
  std::optional<TransformedDrawing> turned;
  Point start, end;
  if (aligned) {
    box = MapBox(box);
  } else {
    Point a = Held({box.left, box.top}), b = Held({box.right, box.bottom});
    box = {a.x, a.y, b.x, b.y};
    turned.emplace(dc_, Mapping());
  }
  if (record.type == emf::kArc || record.type == emf::kChord || record.type == emf::kPie) {
    start = emf::PointAt(r, 24), end = emf::PointAt(r, 32);
    if (!aligned) {
      start = Held(start), end = Held(end);
    } else {
      Transform t = Mapping();
      start = Map(start.x, start.y), end = Map(end.x, end.y);
      // A mirroring mapping turns counter-clockwise into clockwise.
      if (t.m11 * t.m22 - t.m12 * t.m21 < 0) std::swap(start, end);
    }
  }
  switch (record.type) {
    case emf::kRectangle: dc_.Rectangle(box.left, box.top, box.right, box.bottom); break;
    case emf::kEllipse: dc_.Ellipse(box.left, box.top, box.right, box.bottom); break;
    case emf::kRoundRect: {
      int32_t cx = emf::Coordinate(r, 24), cy = emf::Coordinate(r, 28);
      if (aligned) cx = MapLength(cx), cy = MapLength(cy);
      dc_.RoundRect(box.left, box.top, box.right, box.bottom, cx, cy);
      break;
    }
    case emf::kArc: dc_.Arc(box, start, end); break;
    case emf::kChord: dc_.Chord(box, start, end); break;
    default: dc_.Pie(box, start, end); break;
  }
}

void MetafilePlayer::DrawPoints(const MetafileRecord& record) {
  if (!AxisAligned() && !Turnable(Mapping())) return;
  std::span<const uint8_t> r = record.bytes;
  // The count sizes the reservation and drives the loop directly, so the points must already be
  // known to fit in the record.
  uint32_t count = U32(r, 24);
  bool aligned = AxisAligned();
  std::vector<Point> points;
  points.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Points are eight bytes each from offset 28, so the third one is at 44. The index is widened
    // first so that the product cannot wrap at 32 bits.
    Point p = emf::PointAt(r, 28 + 8 * static_cast<size_t>(i));
    points.push_back(aligned ? Map(p.x, p.y) : Held(p));
  }
  Pen pen = state_->pen;
  if (aligned) pen.width = MapLength(pen.width);
  dc_.SelectPen(pen);
  dc_.SelectBrush(state_->brush);
  dc_.SetRop2(state_->rop);
  dc_.SetPolyFillMode(state_->fill_mode);
  std::optional<TransformedDrawing> turned;
  if (!aligned) turned.emplace(dc_, Mapping());
  if (record.type == emf::kPolygon) dc_.Polygon(points);
  else dc_.Polyline(points);
}

void MetafilePlayer::DrawText(const MetafileRecord& record) {
  if (!AxisAligned() && !Turnable(Mapping())) return;
  std::span<const uint8_t> r = record.bytes;
  uint32_t count = U32(r, 44);
  if (count == 0) return;
  std::string text = TextOf(r, U32(r, 48), count);
  Point at = emf::PointAt(r, 36);
  bool aligned = AxisAligned();
  // Worked on as a copy: the state keeps the font in metafile units, ready to be scaled again
  // under another mapping.
  LogFont lf = state_->font;
  if (!state_->has_font) lf.height = -13;
  std::optional<TransformedDrawing> turned;
  if (aligned) {
    Transform t = Mapping();
    // A font is made at whole pixels, never taller than the mapping makes it.
    double scale = std::sqrt(std::fabs(t.m11 * t.m22 - t.m12 * t.m21));
    // The cast drops the fraction where Round would not: -13 at scale 1.5 is -19.5 and becomes
    // -19, not -20.
    lf.height = static_cast<int32_t>(std::clamp(lf.height * scale, -double{kLargestFont}, double{kLargestFont}));
    lf.width = std::clamp(MapLength(lf.width), 0, kLargestFont);
    // A quarter turn of the mapping turns the text with it.
    int32_t turn = Round(std::atan2(-t.m12, t.m11) * 1800.0 / std::numbers::pi);
    // Folds the angle into 0 to 3599 tenths of a degree, negative sums included: 3000 plus a turn
    // of 900 gives 300, and 0 plus -900 gives 2700.
    lf.escapement = ((lf.escapement + turn) % 3600 + 3600) % 3600;
    at = Map(at.x, at.y);
  } else {
    at = Held(at);
    turned.emplace(dc_, Mapping());
  }
  // Characters at most eight times wider than high: the font layer cannot stretch further.
  lf.width = std::min(lf.width, 8 * std::max(std::abs(lf.height), 13));
  std::shared_ptr<const Font> font = FontFor(lf);
  if (!font) return;
  dc_.SelectFont(font);
  dc_.SetTextColour(state_->text_colour);
  dc_.SetBkColour(state_->bk_colour);
  dc_.SetBkMode(state_->bk_mode);
  dc_.SetTextAlign(state_->align);
  dc_.TextOut(at.x, at.y, text);
}

void MetafilePlayer::DrawDib(const MetafileRecord& record) {
  std::optional<emf::StretchedDib> dib = emf::ReadStretchedDib(record.bytes);
  if (!dib) return;
  const Rect& to = dib->destination;
  Transform t = Mapping();
  // StretchBitmap gets only pictures that neither the mapping nor a negative size turns or
  // mirrors, so its rectangle needs no sorting. The rest goes through PlgBlt.
  bool upright = AxisAligned() && t.m11 > 0 && t.m22 > 0 && to.right > to.left && to.bottom > to.top;
  if (upright) {
    Point a = Map(to.left, to.top), b = Map(to.right, to.bottom);
    dc_.StretchBitmap(dib->bitmap, dib->source, {a.x, a.y, b.x, b.y}, dib->rop);
    return;
  }
  // Top left, top right and bottom left, in that order; the fourth corner follows from them. The
  // order carries any mirroring: a destination from x = 100 to 0 puts the picture's left edge at
  // 100. As the corners are mapped here, no world transform is needed.
  Point corners[3] = {Map(to.left, to.top), Map(to.right, to.top), Map(to.left, to.bottom)};
  dc_.PlgBlt(dib->bitmap, dib->source, corners);
}

void MetafilePlayer::DrawParallelogram(const MetafileRecord& record) {
  std::span<const uint8_t> r = record.bytes;
  // Two pairs of offset and size, first for the header and then for the bits. subspan does not
  // check them, so they must already be known to lie inside the record.
  Bitmap bitmap = DecodeDib(r.subspan(U32(r, 96), U32(r, 100)), r.subspan(U32(r, 104), U32(r, 108)));
  if (bitmap.IsEmpty()) return;
  Point corners[3];
  for (int i = 0; i < 3; ++i) {
    Point p = emf::PointAt(r, 24 + 8 * i);
    corners[i] = Map(p.x, p.y);
  }
  int32_t x = emf::Coordinate(r, 48), y = emf::Coordinate(r, 52);
  // The record holds a width and a height, the rectangle wants edges. Coordinate limits each term
  // to 100000000, so the sums fit in int32_t.
  dc_.PlgBlt(bitmap, {x, y, x + emf::Coordinate(r, 56), y + emf::Coordinate(r, 60)}, corners);
}

void MetafilePlayer::DrawGradient(const MetafileRecord& record) {
  std::span<const uint8_t> r = record.bytes;
  uint32_t vertices = U32(r, 24), shapes = U32(r, 28), mode = U32(r, 32);
  if (mode > 1) return;  // triangles are not drawn
  // A vertex takes 16 bytes: x, y, then 16-bit colour channels, of which the high byte is used, so
  // 0xFF00 becomes 255.
  auto vertex = [&](uint32_t i) {
    size_t at = 36 + 16 * static_cast<size_t>(i);
    Colour c = MakeColour(bytes::GetU16(&r[at + 8]) >> 8, bytes::GetU16(&r[at + 10]) >> 8,
                          bytes::GetU16(&r[at + 12]) >> 8);
    return std::pair{emf::PointAt(r, at), c};
  };
  for (uint32_t i = 0; i < shapes; ++i) {
    // The index pairs follow the last vertex: with two vertices the first pair is at 36 + 32 = 68.
    size_t at = 36 + 16 * static_cast<size_t>(vertices) + 8 * static_cast<size_t>(i);
    uint32_t upper = U32(r, at), lower = U32(r, at + 4);
    // A pair that names a vertex beyond the list is skipped, and the remaining pairs are still
    // drawn.
    if (upper >= vertices || lower >= vertices) continue;
    auto [a, from] = vertex(upper);
    auto [b, to] = vertex(lower);
    Rect box = MapBox({a.x, a.y, b.x, b.y});
    dc_.GradientFillRect(box, from, to, mode == 0);
  }
}

void MetafilePlayer::ApplyState(const MetafileRecord& record) {
  std::span<const uint8_t> r = record.bytes;
  State& s = *state_;
  // Null for an index outside the table, which makes the records that create, select or delete
  // such an object do nothing.
  auto slot = [&](uint32_t index) -> Object* { return index < s.objects.size() ? &s.objects[index] : nullptr; };
  switch (record.type) {
    case emf::kSetBkMode: s.bk_mode = I32(r, 8); break;
    case emf::kSetPolyFillMode: s.fill_mode = I32(r, 8); break;
    case emf::kSetRop2: s.rop = I32(r, 8); break;
    case emf::kSetTextAlign: s.align = U32(r, 8); break;
    case emf::kSetTextColor: s.text_colour = U32(r, 8) & 0xFFFFFF; break;
    case emf::kSetBkColor: s.bk_colour = U32(r, 8) & 0xFFFFFF; break;
    case emf::kMoveToEx: {
      Point p = emf::PointAt(r, 8);
      // The position is mapped now and kept by the device, so a world transform that changes
      // before the next line does not move where that line starts.
      p = Map(p.x, p.y);
      dc_.MoveTo(p.x, p.y);
      break;
    }
    // A straight line is fixed by its two mapped ends under any mapping, so this works without the
    // world transform that the other shapes need when turned.
    case emf::kLineTo: {
      Point p = emf::PointAt(r, 8);
      Pen pen = s.pen;
      pen.width = MapLength(pen.width);
      dc_.SelectPen(pen);
      dc_.SetRop2(s.rop);
      p = Map(p.x, p.y);
      dc_.LineTo(p.x, p.y);
      break;
    }
    case emf::kIntersectClipRect:
    case emf::kExcludeClipRect: {
      Rect box = MapBox(emf::RectAt(r, 8));
      if (record.type == emf::kIntersectClipRect) dc_.IntersectClipRect(box);
      else dc_.ExcludeClipRect(box);
      break;
    }
    case emf::kExtSelectClipRgn:
      // The one region record acted on is a copy with no region data, which resets the clip. It
      // goes back to the clip found when playing began, so the metafile cannot draw outside it.
      if (U32(r, 8) == 0 && U32(r, 12) == emf::kRgnCopy) dc_.RestoreClip(s.initial_clip);
      break;
    case emf::kSaveDc: {
      State copy = s;
      copy.saved.clear();
      // Taken from the device, since earlier clip records changed it only there.
      copy.clip = dc_.SaveClip();
      s.saved.push_back(std::move(copy));
      break;
    }
    case emf::kRestoreDc: {
      int32_t back = I32(r, 8);
      // Only counts back from the newest state are taken, and no further than the stack goes.
      // Widening before the negation matters for the lowest int32_t, whose negative does not fit.
      if (back >= 0 || static_cast<size_t>(-static_cast<int64_t>(back)) > s.saved.size()) break;
      std::vector<State> saved = std::move(s.saved);
      // Drops the states newer than the wanted one: with three saved and back = -2, two remain and
      // the last of them is restored, leaving one on the stack.
      saved.resize(saved.size() + back + 1);
      State restored = std::move(saved.back());
      saved.pop_back();
      // The object table is not part of what is restored: objects created or deleted since the
      // save stay that way.
      restored.objects = std::move(s.objects);
      restored.saved = std::move(saved);
      s = std::move(restored);
      // Only the clip has to be sent to the device here; pens, fonts and colours reach it with the
      // next drawing record.
      dc_.RestoreClip(s.clip);
      break;
    }
    case emf::kSetWorldTransform: {
      Transform t = emf::TransformAt(r, 8);
      // An unusable transform is dropped and the one before it stays in force.
      if (Usable(t)) s.world = t;
      break;
    }
    case emf::kModifyWorldTransform: {
      Transform t = emf::TransformAt(r, 8);
      uint32_t mode = U32(r, 32);
      if (mode == emf::kModifyIdentity) s.world = Transform{};
      else if (mode == emf::kModifyLeft) t = emf::Combine(t, s.world);
      else if (mode == emf::kModifyRight) t = emf::Combine(s.world, t);
      else if (mode != emf::kModifySet) break;
      // The combined result is tested, because two usable transforms can multiply into one that is
      // not.
      if (mode != emf::kModifyIdentity && Usable(t)) s.world = t;
      break;
    }
    case emf::kCreatePen:
      // The width is stored as a point, so its y at offset 20 is passed over and the colour is
      // read from 24.
      if (Object* o = slot(U32(r, 8))) *o = PenObject{{I32(r, 12) & 0xF, std::clamp(I32(r, 16), 0, kLargestPen), U32(r, 24) & 0xFFFFFF}};
      break;
    case emf::kCreateBrushIndirect:
      if (Object* o = slot(U32(r, 8))) *o = BrushObject{{I32(r, 12), U32(r, 16) & 0xFFFFFF, I32(r, 20)}};
      break;
    case emf::kExtCreateFontIndirectW:
      if (Object* o = slot(U32(r, 8))) {
        LogFont lf;
        lf.height = std::clamp(I32(r, 12), -kLargestFont, kLargestFont);
        lf.width = std::clamp(I32(r, 16), 0, kLargestFont);
        lf.escapement = I32(r, 20) % 3600;
        lf.weight = I32(r, 28);
        lf.italic = r[32], lf.underline = r[33], lf.strikeout = r[34];
        lf.antialiased = r[38] == 4 || r[38] == 5;
        // The name ends at a zero or after 32 units, so a field filled to the end needs no
        // terminator.
        for (uint32_t i = 0; i < 32; ++i) {
          uint32_t c = bytes::GetU16(&r[40 + 2 * i]);
          if (c == 0) break;
          int32_t byte = CodePointToCp1252(c);
          lf.face.push_back(byte < 0 ? '?' : static_cast<char>(byte));
        }
        *o = FontObject{lf};
      }
      break;
    case emf::kSelectObject: {
      uint32_t index = U32(r, 8);
      // The top bit marks a stock object, which has no slot in the table: 0x80000007 is the black
      // pen.
      if (index & emf::kStockObject) {
        switch (index & ~emf::kStockObject) {
          case emf::kStockNullBrush: s.brush = {kBsHollow, 0, 0}; break;
          case emf::kStockWhiteBrush: s.brush = {kBsSolid, 0xFFFFFF, 0}; break;
          case 4: s.brush = {kBsSolid, 0, 0}; break;  // black brush
          case 6: s.pen = {kPsSolid, 0, 0xFFFFFF}; break;  // white pen
          case emf::kStockBlackPen: s.pen = {kPsSolid, 0, 0}; break;
          case emf::kStockNullPen: s.pen = {kPsNull, 0, 0}; break;
          case emf::kStockSystemFont: s.has_font = false; break;
          default: break;
        }
        break;
      }
      Object* o = slot(index);
      if (!o) break;
      // get_if gives null for another kind of object, so at most one of these three tests
      // succeeds, and an emptied slot selects nothing.
      if (auto* pen = std::get_if<PenObject>(o)) s.pen = pen->pen;
      if (auto* brush = std::get_if<BrushObject>(o)) s.brush = brush->brush;
      if (auto* font = std::get_if<FontObject>(o)) {
        s.font = font->font;
        s.has_font = true;
      }
      break;
    }
    case emf::kDeleteObject:
      if (Object* o = slot(U32(r, 8))) *o = std::monostate{};
      break;
    default: break;  // palettes change nothing on a true-colour device; other records are not ours
  }
}

// Whatever does not draw a figure, text or picture goes to ApplyState, which also draws lines and
// ignores the types it does not know.
void MetafilePlayer::Play(const MetafileRecord& record) {
  switch (record.type) {
    case emf::kRectangle:
    case emf::kEllipse:
    case emf::kRoundRect:
    case emf::kArc:
    case emf::kChord:
    case emf::kPie: DrawShape(record); break;
    case emf::kPolygon:
    case emf::kPolyline: DrawPoints(record); break;
    case emf::kExtTextOutW: DrawText(record); break;
    case emf::kStretchDiBits: DrawDib(record); break;
    case emf::kPlgBlt: DrawParallelogram(record); break;
    case emf::kGradientFill: DrawGradient(record); break;
    // Sets one device pixel whatever the scale: the point is mapped, not enlarged.
    case emf::kSetPixelV: {
      Point p = emf::PointAt(record.bytes, 8);
      p = Map(p.x, p.y);
      dc_.SetPixel(p.x, p.y, U32(record.bytes, 16) & 0xFFFFFF);
      break;
    }
    default: ApplyState(record); break;
  }
}

bool EnumerateMetafile(DeviceContext& dc, std::span<const uint8_t> bytes, const Rect& destination,
                       const MetafileCallback& callback) {
  // Everything below depends on this check. The loop and the drawing methods read sizes, counts
  // and offsets straight from the records.
  std::optional<MetafileHeader> header = ReadMetafileHeader(bytes);
  if (!header) return false;
  // Lives as long as the enumeration, so its destructor restores the device on return and also
  // when the callback throws.
  MetafilePlayer player(dc, *header, destination);
  size_t at = 0;
  while (at < header->bytes) {
    uint32_t size = U32(bytes, at + 4);
    // The header and end records are handed over too. The record's span points into the caller's
    // bytes and is valid only as long as they are.
    callback(player, {U32(bytes, at), bytes.subspan(at, size)});
    // Moves on by the record's own size, so the loop ends only because the check above has passed
    // every size.
    at += size;
  }
  return true;
}

bool PlayMetafile(DeviceContext& dc, std::span<const uint8_t> bytes, const Rect& destination) {
  return EnumerateMetafile(dc, bytes, destination,
                           [](MetafilePlayer& player, const MetafileRecord& record) { player.Play(record); });
}

}  // namespace platform
