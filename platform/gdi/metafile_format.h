// The EMF record numbers and layouts the recorder writes and the player reads, and the byte
// helpers both use. Offsets count from the start of a record (type at 0, size at 4).
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/types.h"

namespace platform::emf {

enum : uint32_t {
  kHeader = 1,
  kPolygon = 3,
  kPolyline = 4,
  kEof = 14,
  kSetPixelV = 15,
  kSetBkMode = 18,
  kSetPolyFillMode = 19,
  kSetRop2 = 20,
  kSetTextAlign = 22,
  kSetTextColor = 24,
  kSetBkColor = 25,
  kMoveToEx = 27,
  kExcludeClipRect = 29,
  kIntersectClipRect = 30,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrushIndirect = 39,
  kDeleteObject = 40,
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kSelectPalette = 48,
  kCreatePalette = 49,
  kRealizePalette = 52,
  kLineTo = 54,
  kExtSelectClipRgn = 75,
  kPlgBlt = 79,
  kStretchDiBits = 81,
  kExtCreateFontIndirectW = 82,
  kExtTextOutW = 84,
  kGradientFill = 118,
};

constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kHeaderSize = 108;
constexpr uint32_t kStockObject = 0x80000000;
enum : uint32_t {
  kStockWhiteBrush = 0,
  kStockNullBrush = 5,
  kStockBlackPen = 7,
  kStockNullPen = 8,
  kStockSystemFont = 13,
  kStockDefaultPalette = 15,
};
constexpr uint32_t kRgnCopy = 5;
constexpr uint32_t kModifyIdentity = 1, kModifyLeft = 2, kModifyRight = 3, kModifySet = 4;
constexpr uint32_t kLogFontSize = 92;
constexpr uint32_t kExtTextOutFixed = 76;  // up to and with offDx
constexpr uint32_t kStretchDiBitsFixed = 80;
constexpr uint32_t kPlgBltFixed = 140;
constexpr uint32_t kDibHeaderSize = 40;

inline int32_t I32(std::span<const uint8_t> r, size_t at) { return static_cast<int32_t>(bytes::GetU32(&r[at])); }
// Coordinates and sizes read from a record are held within this, so that a few of them add
// up without overflowing whatever a file says.
constexpr int32_t kLargestCoordinate = 100000000;
inline int32_t Coordinate(std::span<const uint8_t> r, size_t at) {
  int32_t v = I32(r, at);
  return v < -kLargestCoordinate ? -kLargestCoordinate : v > kLargestCoordinate ? kLargestCoordinate : v;
}
inline uint32_t U32(std::span<const uint8_t> r, size_t at) { return bytes::GetU32(&r[at]); }
inline float F32(std::span<const uint8_t> r, size_t at) {
  uint32_t bits = bytes::GetU32(&r[at]);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline Rect RectAt(std::span<const uint8_t> r, size_t at) {
  return {Coordinate(r, at), Coordinate(r, at + 4), Coordinate(r, at + 8), Coordinate(r, at + 12)};
}
inline Point PointAt(std::span<const uint8_t> r, size_t at) { return {Coordinate(r, at), Coordinate(r, at + 4)}; }
inline Transform TransformAt(std::span<const uint8_t> r, size_t at) {
  return {F32(r, at), F32(r, at + 4), F32(r, at + 8), F32(r, at + 12), F32(r, at + 16), F32(r, at + 20)};
}

// Builds one record: the type and a size word that Finish fills in, then little-endian fields.
class RecordWriter {
 public:
  explicit RecordWriter(uint32_t type) {
    U32(type);
    U32(0);
  }
  RecordWriter& U32(uint32_t v) {
    size_t at = bytes_.size();
    bytes_.resize(at + 4);
    bytes::PutU32(&bytes_[at], v);
    return *this;
  }
  RecordWriter& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  RecordWriter& U16(uint16_t v) {
    size_t at = bytes_.size();
    bytes_.resize(at + 2);
    bytes::PutU16(&bytes_[at], v);
    return *this;
  }
  RecordWriter& F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return U32(bits);
  }
  RecordWriter& RectField(const Rect& r) { return I32(r.left).I32(r.top).I32(r.right).I32(r.bottom); }
  RecordWriter& PointField(Point p) { return I32(p.x).I32(p.y); }
  RecordWriter& TransformField(const Transform& t) {
    return F32(static_cast<float>(t.m11)).F32(static_cast<float>(t.m12)).F32(static_cast<float>(t.m21))
        .F32(static_cast<float>(t.m22)).F32(static_cast<float>(t.dx)).F32(static_cast<float>(t.dy));
  }
  RecordWriter& Bytes(std::span<const uint8_t> b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  RecordWriter& Pad() {
    while (bytes_.size() % 4) bytes_.push_back(0);
    return *this;
  }
  size_t size() const { return bytes_.size(); }
  void PutU32At(size_t at, uint32_t v) { bytes::PutU32(&bytes_[at], v); }
  std::vector<uint8_t> Finish() {
    Pad();
    bytes::PutU32(&bytes_[4], static_cast<uint32_t>(bytes_.size()));
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// True when a record's fields and the offsets it holds lie inside its bytes.
bool RecordIsWhole(uint32_t type, std::span<const uint8_t> record);

// A bitmap as a 40-byte BITMAPINFOHEADER and bottom-up bits: 24 bits a pixel, or 32 with
// the alpha kept when the bitmap has alpha.
struct Dib {
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
};
Dib EncodeDib(const Bitmap& bitmap);

// What a whole EMR_STRETCHDIBITS record draws: the picture, the part of it taken (top-down
// rows) and where it goes (x, y, x + cx, y + cy: a negative size mirrors). Nothing when the
// picture cannot be read.
struct StretchedDib {
  Bitmap bitmap;
  Rect source;
  Rect destination;
  uint32_t rop;
};
std::optional<StretchedDib> ReadStretchedDib(std::span<const uint8_t> record);

// x' = a.m11 x + a.m21 y + a.dx, then b: the transform that does a first and b after.
Transform Combine(const Transform& a, const Transform& b);

}  // namespace platform::emf
