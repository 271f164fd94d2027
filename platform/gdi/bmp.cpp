// BMP files of our own: the reader takes the uncompressed forms (1, 4, 8, 16, 24 and 32 bits
// per pixel, bottom-up or top-down, palettes and bit-field masks); the writer writes 24 bits.
#include "platform/gdi/bmp.h"

#include <bit>
#include <cstring>

#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/graphics_library.h"

namespace platform {
namespace {

// Reading goes in two steps: ReadBmpLayout checks the headers and the extent of the rows against
// the buffer, and DecodeBmp then walks the rows by those numbers without testing bounds again.
// Each stored pixel is widened to eight-bit channels and packed into a cairo word, from palette
// entries, plain bytes or masked fields. EncodeBmp goes the other way, undoing the premultiplied
// alpha and appending headers and rows to a growing byte vector. Both flush the surface before
// they touch its pixels, and the reader marks it dirty when done.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

void WriteU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
// Low half first, so 0x12345678 comes out as the bytes 78 56 34 12 whatever the byte order of the
// machine.
void WriteU32(std::vector<uint8_t>& out, uint32_t v) {
  WriteU16(out, v & 0xFFFF);
  WriteU16(out, v >> 16);
}

// Scales a masked field of a pixel to 0-255.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  // A mask of zero would give a shift of 32 and a division by zero below; an absent field reads as
  // 0.
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  uint32_t max = mask >> shift;
  // Adding half of max rounds to nearest. With mask 0x03E0 the shift is 5 and max 31, so a field
  // of 16 gives (4080 + 15) / 31 = 132.
  return (((pixel & mask) >> shift) * 255 + max / 2) / max;
}

Bitmap Invalid() {
  SetLastError(kErrorInvalidData);
  return Bitmap();
}

bool KnownDepth(uint32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

std::optional<BmpLayout> ReadBmpLayout(std::span<const uint8_t> b) {
  // The length test comes first: it covers each fixed offset read below, the last being the four
  // bytes at 46.
  if (b.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  BmpLayout layout;
  layout.pixel_offset = bytes::GetU32(&b[10]);
  layout.header_size = bytes::GetU32(&b[14]);
  layout.width = static_cast<int32_t>(bytes::GetU32(&b[18]));
  int32_t raw_height = static_cast<int32_t>(bytes::GetU32(&b[22]));
  layout.bits = bytes::GetU16(&b[28]);
  layout.compression = bytes::GetU32(&b[30]);
  layout.used_colours = bytes::GetU32(&b[46]);
  // Compared by subtraction so that a huge header_size cannot wrap a sum; the length test above
  // keeps the difference from going below zero.
  if (layout.header_size < kBmpInfoHeaderSize || layout.header_size > b.size() - kBmpFileHeaderSize)
    return std::nullopt;
  // A height of INT32_MIN has no positive counterpart.
  if (raw_height == INT32_MIN || raw_height == 0 || layout.width <= 0) return std::nullopt;
  layout.top_down = raw_height < 0;
  layout.height = layout.top_down ? -raw_height : raw_height;
  // Widened to 64 bits before multiplying, as two large 32-bit sides would overflow. The limit
  // also keeps the row arithmetic below small.
  if (int64_t{layout.width} * layout.height > kMaxBitmapPixels || !KnownDepth(layout.bits)) return std::nullopt;
  if (layout.compression != kBiRgb && layout.compression != kBiBitfields && layout.compression != kBiAlphaBitfields)
    return std::nullopt;
  // Rounds the bits of a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4
  // words or 16 bytes.
  layout.row_size = ((static_cast<size_t>(layout.width) * layout.bits + 31) / 32) * 4;
  // The offset is checked before it is subtracted from the size. The last row must be present with
  // its padding too.
  if (layout.pixel_offset < kBmpFileHeaderSize + kBmpInfoHeaderSize || layout.pixel_offset > b.size() ||
      layout.row_size * static_cast<size_t>(layout.height) > b.size() - layout.pixel_offset)
    return std::nullopt;
  return layout;
}

Bitmap Bitmap::DecodeBmp(std::span<const uint8_t> b) {
  std::optional<BmpLayout> layout = ReadBmpLayout(b);
  if (!layout) return Invalid();
  uint32_t bits = layout->bits;
  // The fields when the file names none. The alpha mask stays zero, so the fourth byte of a plain
  // 32-bit pixel is ignored.
  uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  if (bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  if (layout->compression != kBiRgb) {
    // The masks follow the basic header, inside a larger header or after it.
    size_t at = kBmpFileHeaderSize + kBmpInfoHeaderSize;
    size_t count = layout->compression == kBiAlphaBitfields ? 4 : 3;
    if (at + 4 * count > b.size() || (bits != 16 && bits != 32)) return Invalid();
    for (size_t i = 0; i < count; ++i) masks[i] = bytes::GetU32(&b[at + 4 * i]);
  }

  std::vector<Colour> palette;
  if (bits <= 8) {
    // A count of zero stands for the full palette, 16 entries at 4 bits; a count beyond what an
    // index can reach is refused.
    uint32_t count = layout->used_colours ? layout->used_colours : (1u << bits);
    if (count > (1u << bits)) return Invalid();
    size_t at = kBmpFileHeaderSize + layout->header_size;
    if (at + size_t{count} * 4 > b.size()) return Invalid();
    // Entries are four bytes stored blue, green, red, with the last one skipped.
    for (uint32_t i = 0; i < count; ++i) palette.push_back(MakeColour(b[at + 4 * i + 2], b[at + 4 * i + 1], b[at + 4 * i]));
  }

  int32_t width = layout->width, height = layout->height;
  bool alpha = bits == 32 && masks[3] != 0;
  Bitmap bitmap(width, height, 0, alpha);
  if (bitmap.IsEmpty()) return Invalid();
  cairo_surface_flush(bitmap.surface_);
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* in = b.data() + layout->pixel_offset + layout->row_size * row;
    // Bottom-up files store the lowest row first: with height 3, stored row 0 lands at y = 2.
    int32_t y = layout->top_down ? row : height - 1 - row;
    uint32_t* out = bitmap.Row(y);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t r, g, bl, a = 255;
      if (bits <= 8) {
        uint32_t bit = static_cast<uint32_t>(x) * bits;
        // Packed pixels start at the high bits of a byte. At 4 bits, x = 3 begins at bit 12, so it
        // is byte 1 shifted by 8 - 4 - 4 = 0, the low half.
        uint32_t index = (in[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // A palette may be shorter than the index range; an index past its end becomes colour 0
        // rather than a read outside the vector.
        Colour c = index < palette.size() ? palette[index] : 0;
        r = RedOf(c), g = GreenOf(c), bl = BlueOf(c);
      } else if (bits == 24) {
        bl = in[3 * x], g = in[3 * x + 1], r = in[3 * x + 2];
      } else {
        uint32_t pixel = bits == 16 ? bytes::GetU16(in + 2 * x) : bytes::GetU32(in + 4 * x);
        r = Channel(pixel, masks[0]), g = Channel(pixel, masks[1]), bl = Channel(pixel, masks[2]);
        if (alpha) a = Channel(pixel, masks[3]);
      }
      // Cairo keeps colour premultiplied by alpha.
      if (alpha) r = r * a / 255, g = g * a / 255, bl = bl * a / 255;
      out[x] = (a << 24) | (r << 16) | (g << 8) | bl;
    }
  }
  cairo_surface_mark_dirty(bitmap.surface_);
  SetLastError(kErrorSuccess);
  return bitmap;
}

std::vector<uint8_t> Bitmap::EncodeBmp() const {
  std::vector<uint8_t> out;
  if (IsEmpty()) return out;
  int32_t w = width(), h = height();
  size_t stride = ((static_cast<size_t>(w) * 24 + 31) / 32) * 4;
  size_t image = stride * h;
  out.reserve(kBmpFileHeaderSize + kBmpInfoHeaderSize + image);
  out.push_back('B');
  out.push_back('M');
  WriteU32(out, static_cast<uint32_t>(kBmpFileHeaderSize + kBmpInfoHeaderSize + image));
  WriteU32(out, 0);
  WriteU32(out, kBmpFileHeaderSize + kBmpInfoHeaderSize);
  WriteU32(out, kBmpInfoHeaderSize);
  WriteU32(out, static_cast<uint32_t>(w));
  // A positive height declares the rows bottom-up, which the loop below must match by starting at
  // the last one.
  WriteU32(out, static_cast<uint32_t>(h));
  WriteU16(out, 1);
  WriteU16(out, 24);
  WriteU32(out, kBiRgb);
  WriteU32(out, static_cast<uint32_t>(image));
  WriteU32(out, 3780);  // 96 dots per inch, in dots per metre
  WriteU32(out, 3780);
  WriteU32(out, 0);
  WriteU32(out, 0);
  bool alpha = HasAlpha();
  cairo_surface_flush(surface_);
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint32_t* in = Row(y);
    for (int32_t x = 0; x < w; ++x) {
      Colour c = StraightColour(in[x], alpha);
      out.push_back(static_cast<uint8_t>(BlueOf(c)));
      out.push_back(static_cast<uint8_t>(GreenOf(c)));
      out.push_back(static_cast<uint8_t>(RedOf(c)));
    }
    // Zero bytes up to the stride: 5 pixels take 15 bytes of a 16-byte row, so one is added.
    out.resize(out.size() + (stride - 3 * static_cast<size_t>(w)), 0);
  }
  return out;
}

}  // namespace platform
