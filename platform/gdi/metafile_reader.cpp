// Reading metafiles: every record's size, and every offset and count a record holds, is
// checked against the bytes before any record is looked into, so a damaged or truncated
// file is refused whole and never read past its end.
#include <algorithm>

#include "platform/base/lasterror.h"
#include "platform/gdi/graphics_library.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/metafile_format.h"

namespace platform {
namespace emf {
namespace {

// The smallest size of each record type we read; types not listed need only type and size.
uint32_t FixedSize(uint32_t type) {
  // RecordIsWhole refuses a shorter record before it reads a field, so each size here must reach
  // past the last fixed field read for its type. A polygon needs 28 bytes because its point count
  // sits at 24 and its points begin at 28.
  switch (type) {
    case kHeader: return 88;
    case kEof: return 20;
    case kSetPixelV: return 20;
    case kSetBkMode:
    case kSetPolyFillMode:
    case kSetRop2:
    case kSetTextAlign:
    case kSetTextColor:
    case kSetBkColor:
    case kRestoreDc:
    case kSelectObject:
    case kDeleteObject:
    case kSelectPalette: return 12;
    case kMoveToEx:
    case kLineTo:
    case kExtSelectClipRgn:
    case kCreatePalette: return 16;
    case kExcludeClipRect:
    case kIntersectClipRect:
    case kCreateBrushIndirect:
    case kEllipse:
    case kRectangle: return 24;
    case kCreatePen: return 28;
    case kPolygon:
    case kPolyline: return 28;
    case kSetWorldTransform:
    case kRoundRect: return 32;
    case kModifyWorldTransform: return 36;
    case kGradientFill: return 36;
    case kArc:
    case kChord:
    case kPie: return 40;
    case kExtTextOutW: return kExtTextOutFixed;
    case kStretchDiBits: return kStretchDiBitsFixed;
    case kPlgBlt: return kPlgBltFixed;
    case kExtCreateFontIndirectW: return 12 + kLogFontSize;
    default: return 8;
  }
}

// A part of `count` items of `item` bytes at `offset` lies inside the record.
bool Inside(uint64_t offset, uint64_t count, uint64_t item, size_t size) {
  // The offset is compared first, so the subtraction cannot wrap below zero. Callers pass 32-bit
  // counts and items of at most 16 bytes, so the product fits in 64 bits. Three 8-byte points at
  // 28 fit a 52-byte record (24 <= 24) but not a 48-byte one (24 <= 20 fails).
  return offset <= size && count * item <= size - offset;
}

// Both arguments are positions of fields: the block's offset is read at one and its length at the
// other.
bool BlockInside(std::span<const uint8_t> r, size_t offset_at, size_t length_at) {
  uint32_t length = U32(r, length_at);
  return length == 0 || Inside(U32(r, offset_at), length, 1, r.size());
}

}  // namespace

// The span must be exactly one record, since the offsets stored in a record count from its own
// start.
bool RecordIsWhole(uint32_t type, std::span<const uint8_t> r) {
  size_t size = r.size();
  if (size < FixedSize(type)) return false;
  switch (type) {
    case kHeader: {
      uint32_t chars = U32(r, 60);
      return chars == 0 || Inside(U32(r, 64), chars, 2, size);
    }
    case kEof: {
      uint32_t entries = U32(r, 8);
      // The last four bytes repeat the record's size, so the palette has to end before them. Two
      // entries at 16 need a record of 28 bytes: 8 <= 24 - 16.
      return entries == 0 || Inside(U32(r, 12), entries, 4, size - 4);
    }
    case kCreatePalette: return Inside(16, bytes::GetU16(&r[14]), 4, size);
    case kPolygon:
    case kPolyline: return Inside(28, U32(r, 24), 8, size);
    case kExtSelectClipRgn: return Inside(16, U32(r, 8), 1, size);
    case kExtTextOutW: {
      uint32_t chars = U32(r, 44);
      if (chars == 0) return true;
      // A zero offset means that the record has no list of advances; otherwise the list needs one
      // 4-byte advance for each character.
      uint32_t dx = U32(r, 72);
      return Inside(U32(r, 48), chars, 2, size) && (dx == 0 || Inside(dx, chars, 4, size));
    }
    case kStretchDiBits: return BlockInside(r, 48, 52) && BlockInside(r, 56, 60);
    case kPlgBlt:
      // The first two pairs are the picture's header and pixels, the last two those of the mask.
      // Parallelogram writes zeros for the mask, and a length of zero passes.
      return BlockInside(r, 96, 100) && BlockInside(r, 104, 108) && BlockInside(r, 124, 128) &&
             BlockInside(r, 132, 136);
    case kGradientFill: {
      uint64_t per_shape = U32(r, 32) == 2 ? 12 : 8;  // triangles, else rectangles
      uint32_t vertices = U32(r, 24);
      // The index list starts straight after the 16-byte vertices. One rectangle with two vertices
      // has its indices at 36 + 32 = 68 and ends at 76.
      return Inside(36, vertices, 16, size) && Inside(36 + uint64_t{vertices} * 16, U32(r, 28), per_shape, size);
    }
    default: return true;
  }
}

// The result applies a first and b second, so the order matters. If a moves by 10 and b doubles,
// dx is 10 * 2 + 0 = 20; with the two swapped it is 10.
Transform Combine(const Transform& a, const Transform& b) {
  return {a.m11 * b.m11 + a.m12 * b.m21,         a.m11 * b.m12 + a.m12 * b.m22,
          a.m21 * b.m11 + a.m22 * b.m21,         a.m21 * b.m12 + a.m22 * b.m22,
          a.dx * b.m11 + a.dy * b.m21 + b.dx,    a.dx * b.m12 + a.dy * b.m22 + b.dy};
}

Dib EncodeDib(const Bitmap& bitmap) {
  Dib dib;
  int32_t width = bitmap.width(), height = bitmap.height();
  bool alpha = bitmap.HasAlpha();
  uint32_t pixel_bytes = alpha ? 4 : 3;
  // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes take 15, and (15 + 3) & ~3
  // gives 16. DecodeDib computes the same stride.
  uint32_t stride = (static_cast<uint32_t>(width) * pixel_bytes + 3) & ~3u;
  // The resize fills the header with zeros, so fields not set below stay zero, among them the
  // compression at 16, which DecodeDib requires to be zero.
  dib.info.resize(kDibHeaderSize);
  bytes::PutU32(&dib.info[0], kDibHeaderSize);
  bytes::PutU32(&dib.info[4], static_cast<uint32_t>(width));
  bytes::PutU32(&dib.info[8], static_cast<uint32_t>(height));
  bytes::PutU16(&dib.info[12], 1);
  bytes::PutU16(&dib.info[14], static_cast<uint16_t>(pixel_bytes * 8));
  bytes::PutU32(&dib.info[20], stride * static_cast<uint32_t>(height));
  dib.bits.assign(static_cast<size_t>(stride) * height, 0);
  // Drawing that cairo still holds back must reach the surface's memory before its pixels are
  // read.
  cairo_surface_flush(bitmap.surface());
  for (int32_t y = 0; y < height; ++y) {
    // The positive height written above means bottom-up, so the top row goes last: with 3 rows, y
    // = 0 lands in row 2.
    uint8_t* out = &dib.bits[static_cast<size_t>(height - 1 - y) * stride];
    for (int32_t x = 0; x < width; ++x) {
      Colour c = bitmap.PixelAt(x, y);
      out[0] = static_cast<uint8_t>(BlueOf(c));
      out[1] = static_cast<uint8_t>(GreenOf(c));
      out[2] = static_cast<uint8_t>(RedOf(c));
      if (alpha) out[3] = static_cast<uint8_t>(bitmap.AlphaAt(x, y));
      out += pixel_bytes;
    }
  }
  return dib;
}

// The subspans below do no checking of their own, so the record must have been through
// RecordIsWhole first. A picture that DecodeDib does not take gives no value.
std::optional<StretchedDib> ReadStretchedDib(std::span<const uint8_t> r) {
  std::span<const uint8_t> info = r.subspan(U32(r, 48), U32(r, 52));
  Bitmap bitmap = DecodeDib(info, r.subspan(U32(r, 56), U32(r, 60)));
  if (bitmap.IsEmpty()) return std::nullopt;
  int32_t x = Coordinate(r, 24), y = Coordinate(r, 28);
  // The source row is turned back into one counted from the top, undoing what StretchDib wrote:
  // for a bitmap 10 high, row 2 and height 3 give 10 - 2 - 3 = 5.
  int32_t src_x = Coordinate(r, 32), src_w = Coordinate(r, 40), src_h = Coordinate(r, 44);
  // A bottom-up DIB counts the source's rows from its bottom.
  int32_t src_y = I32(info, 8) < 0 ? Coordinate(r, 36) : bitmap.height() - Coordinate(r, 36) - src_h;
  return StretchedDib{std::move(bitmap), {src_x, src_y, src_x + src_w, src_y + src_h},
                      {x, y, x + Coordinate(r, 72), y + Coordinate(r, 76)}, U32(r, 68)};
}

}  // namespace emf

Bitmap DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> bits) {
  if (info.size() < emf::kDibHeaderSize) return Bitmap();
  uint32_t header = emf::U32(info, 0);
  int32_t width = emf::I32(info, 4), height = emf::I32(info, 8);
  uint32_t bit_count = bytes::GetU16(&info[14]), compression = emf::U32(info, 16);
  // A header longer than the basic one is accepted as long as it lies within info; only
  // uncompressed pixels are read.
  if (header < emf::kDibHeaderSize || header > info.size() || compression != 0) return Bitmap();
  if (bit_count != 24 && bit_count != 32) return Bitmap();
  bool top_down = height < 0;
  // Widening before the negation matters because the lowest 32-bit value has no positive 32-bit
  // counterpart.
  int64_t rows = top_down ? -int64_t{height} : height;
  if (width <= 0 || rows <= 0 || width > 32767 || rows > 32767) return Bitmap();
  uint64_t pixel_bytes = bit_count / 8;
  uint64_t stride = (static_cast<uint64_t>(width) * pixel_bytes + 3) & ~uint64_t{3};
  // This one test covers every pixel read below, and the limits above keep the 64-bit product from
  // overflowing.
  if (stride * static_cast<uint64_t>(rows) > bits.size()) return Bitmap();
  // A 32-bit DIB whose fourth bytes are all zero has no alpha: writers leave them so.
  bool alpha = false;
  if (bit_count == 32) {
    for (int64_t y = 0; y < rows && !alpha; ++y)
      for (int32_t x = 0; x < width && !alpha; ++x) alpha = bits[y * stride + x * 4 + 3] != 0;
  }
  Bitmap bitmap(width, static_cast<int32_t>(rows), 0, alpha);
  if (bitmap.IsEmpty()) return bitmap;
  for (int64_t row = 0; row < rows; ++row) {
    const uint8_t* in = &bits[row * stride];
    // Bottom-up data is flipped here: with 4 rows, the first stored row becomes y = 3.
    auto y = static_cast<int32_t>(top_down ? row : rows - 1 - row);
    uint32_t* out = bitmap.Row(y);
    for (int32_t x = 0; x < width; ++x, in += pixel_bytes) {
      // A 24-bit pixel has no fourth byte and counts as opaque, which leaves its colours unchanged
      // by the division. Red 200 at alpha 128 becomes 200 * 128 / 255 = 100.
      uint32_t a = alpha ? in[3] : 0xFF;
      // cairo keeps colours premultiplied by alpha.
      uint32_t r = in[2] * a / 255, g = in[1] * a / 255, b = in[0] * a / 255;
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // The pixels were written behind cairo's back, so it has to be told before the surface is used.
  cairo_surface_mark_dirty(bitmap.surface());
  return bitmap;
}

// The whole chain of records is walked before a header is returned, and each refusal sets the last
// error through the lambda.
std::optional<MetafileHeader> ReadMetafileHeader(std::span<const uint8_t> bytes) {
  auto invalid = [] {
    SetLastError(kErrorInvalidData);
    return std::nullopt;
  };
  if (bytes.size() < 88 || emf::U32(bytes, 0) != emf::kHeader || emf::U32(bytes, 40) != emf::kSignature)
    return invalid();
  uint32_t total = emf::U32(bytes, 48);
  if (total > bytes.size() || total < 88) return invalid();
  // The header's own total sets the length; bytes after it are ignored.
  std::span<const uint8_t> file = bytes.first(total);
  size_t at = 0;
  std::span<const uint8_t> last;
  uint32_t records = 0;
  while (at < file.size()) {
    if (file.size() - at < 8) return invalid();
    uint32_t type = emf::U32(file, at), size = emf::U32(file, at + 4);
    // A size of zero would leave the position where it is and the loop would never end. The
    // remaining length is compared by subtraction, so the sum cannot overflow.
    if (size < 8 || size % 4 || size > file.size() - at) return invalid();
    // A header record must come first and may not appear again.
    if ((at == 0) != (type == emf::kHeader)) return invalid();
    last = file.subspan(at, size);
    if (!emf::RecordIsWhole(type, last)) return invalid();
    at += size;
    ++records;
    if (type == emf::kEof) break;
  }
  // The loop stops at the first end record, so this refuses records that follow it as well as a
  // file that runs out without one.
  if (at != file.size() || emf::U32(last, 0) != emf::kEof) return invalid();
  MetafileHeader header;
  header.bounds = emf::RectAt(file, 8);
  header.frame = emf::RectAt(file, 24);
  header.bytes = total;
  // This is the number of records walked, not the count the header claims.
  header.records = records;
  header.handles = static_cast<uint16_t>(bytes::GetU16(&file[56]));
  header.device = {emf::I32(file, 72), emf::I32(file, 76)};
  header.millimetres = {emf::I32(file, 80), emf::I32(file, 84)};
  uint32_t entries = emf::U32(last, 8);
  // RecordIsWhole has already checked that these entries lie inside the end record.
  for (uint32_t i = 0; i < entries; ++i) header.palette.push_back(emf::U32(last, emf::U32(last, 12) + 4 * i));
  return header;
}

}  // namespace platform
