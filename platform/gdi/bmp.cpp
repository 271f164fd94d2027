// BMP files of our own: the reader takes the uncompressed forms (1, 4, 8, 16, 24 and 32 bits
// per pixel, bottom-up or top-down, palettes and bit-field masks); the writer writes 24 bits.
#include <bit>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap.h"
#include "platform/base/bytes.h"

namespace platform {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;
// Larger images are refused rather than allocated.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

void WriteU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void WriteU32(std::vector<uint8_t>& out, uint32_t v) {
  WriteU16(out, v & 0xFFFF);
  WriteU16(out, v >> 16);
}

// Scales a masked field of a pixel to 0-255.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  uint32_t max = mask >> shift;
  return (((pixel & mask) >> shift) * 255 + max / 2) / max;
}

Bitmap Invalid() {
  SetLastError(kErrorInvalidData);
  return Bitmap();
}

}  // namespace

Bitmap Bitmap::DecodeBmp(std::span<const uint8_t> b) {
  if (b.size() < kFileHeaderSize + kInfoHeaderSize || b[0] != 'B' || b[1] != 'M') return Invalid();
  uint32_t pixel_offset = bytes::GetU32(&b[10]);
  uint32_t header_size = bytes::GetU32(&b[14]);
  if (header_size < kInfoHeaderSize || kFileHeaderSize + header_size > b.size()) return Invalid();
  int32_t width = static_cast<int32_t>(bytes::GetU32(&b[18]));
  int32_t raw_height = static_cast<int32_t>(bytes::GetU32(&b[22]));
  uint32_t bits = bytes::GetU16(&b[28]);
  uint32_t compression = bytes::GetU32(&b[30]);
  uint32_t used_colours = bytes::GetU32(&b[46]);
  bool top_down = raw_height < 0;
  int64_t height = top_down ? -static_cast<int64_t>(raw_height) : raw_height;
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels) return Invalid();

  uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  if (bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
    // The masks follow the basic header, inside a larger header or after it.
    size_t at = kFileHeaderSize + kInfoHeaderSize;
    size_t count = compression == kBiAlphaBitfields ? 4 : 3;
    if (at + 4 * count > b.size()) return Invalid();
    for (size_t i = 0; i < count; ++i) masks[i] = bytes::GetU32(&b[at + 4 * i]);
    if (bits != 16 && bits != 32) return Invalid();
  } else if (compression != kBiRgb) {
    return Invalid();
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return Invalid();

  std::vector<Colour> palette;
  if (bits <= 8) {
    uint32_t count = used_colours ? used_colours : (1u << bits);
    if (count > (1u << bits)) return Invalid();
    size_t at = kFileHeaderSize + header_size;
    if (at + size_t{count} * 4 > b.size()) return Invalid();
    for (uint32_t i = 0; i < count; ++i) palette.push_back(MakeColour(b[at + 4 * i + 2], b[at + 4 * i + 1], b[at + 4 * i]));
  }

  size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  if (pixel_offset > b.size() || stride * height > b.size() - pixel_offset) return Invalid();
  bool alpha = bits == 32 && masks[3] != 0;
  Bitmap bitmap(width, static_cast<int32_t>(height), 0, alpha);
  cairo_surface_flush(bitmap.surface_);
  unsigned char* data = cairo_image_surface_get_data(bitmap.surface_);
  int stride_out = cairo_image_surface_get_stride(bitmap.surface_);
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* in = b.data() + pixel_offset + stride * row;
    int64_t y = top_down ? row : height - 1 - row;
    auto* out = reinterpret_cast<uint32_t*>(data + y * stride_out);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t r, g, bl, a = 255;
      if (bits <= 8) {
        uint32_t bit = static_cast<uint32_t>(x) * bits;
        uint32_t index = (in[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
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
  if (!surface_) return out;
  int32_t w = width(), h = height();
  size_t stride = ((static_cast<size_t>(w) * 24 + 31) / 32) * 4;
  size_t image = stride * h;
  out.reserve(kFileHeaderSize + kInfoHeaderSize + image);
  out.push_back('B');
  out.push_back('M');
  WriteU32(out, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize + image));
  WriteU32(out, 0);
  WriteU32(out, kFileHeaderSize + kInfoHeaderSize);
  WriteU32(out, kInfoHeaderSize);
  WriteU32(out, static_cast<uint32_t>(w));
  WriteU32(out, static_cast<uint32_t>(h));
  WriteU16(out, 1);
  WriteU16(out, 24);
  WriteU32(out, kBiRgb);
  WriteU32(out, static_cast<uint32_t>(image));
  WriteU32(out, 3780);  // 96 dots per inch, in dots per metre
  WriteU32(out, 3780);
  WriteU32(out, 0);
  WriteU32(out, 0);
  for (int32_t y = h - 1; y >= 0; --y) {
    for (int32_t x = 0; x < w; ++x) {
      Colour c = PixelAt(x, y);
      out.push_back(BlueOf(c));
      out.push_back(GreenOf(c));
      out.push_back(RedOf(c));
    }
    out.resize(out.size() + (stride - 3 * static_cast<size_t>(w)), 0);
  }
  return out;
}

}  // namespace platform
