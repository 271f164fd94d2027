// The icon file reader. The directory is six bytes (0, type 1, count) and 16 bytes per
// image (width, height with 0 for 256, colours, 0, planes, bit count, byte count, offset).
// An image is a PNG file, or a 40-byte info header of twice the image's height followed by
// the colour table, the colour bits and the 1-bit AND mask (1 = see-through), rows padded
// to 32 bits and bottom-up.
#include "platform/gdi/icon.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/graphics_library.h"

namespace platform {
namespace {

constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kInfoHeaderSize = 40;
constexpr int32_t kMaxIconSide = 256;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

Bitmap Invalid() {
  SetLastError(kErrorInvalidData);
  return Bitmap();
}

struct Entry {
  int32_t width;
  int32_t height;
  uint32_t bits;
  std::span<const uint8_t> image;
};

size_t RowBytes(int32_t width, uint32_t bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

// The colour (red + green * 256 + blue * 65536) of pixel x of a row of the colour bits,
// whose bytes and palette entries are blue, green, red.
uint32_t PixelOfRow(const uint8_t* row, int32_t x, uint32_t bits, const std::vector<uint32_t>& palette,
                    uint32_t& alpha) {
  alpha = 255;
  switch (bits) {
    case 32:
      alpha = row[4 * x + 3];
      return row[4 * x + 2] | (row[4 * x + 1] << 8) | (row[4 * x] << 16);
    case 24: return row[3 * x + 2] | (row[3 * x + 1] << 8) | (row[3 * x] << 16);
    default: {
      uint32_t per_byte = 8 / bits;
      uint32_t shift = 8 - bits * (1 + static_cast<uint32_t>(x) % per_byte);
      uint32_t index = (row[static_cast<uint32_t>(x) / per_byte] >> shift) & ((1u << bits) - 1);
      return index < palette.size() ? palette[index] : 0;
    }
  }
}

Bitmap DecodeDib(std::span<const uint8_t> b) {
  if (b.size() < kInfoHeaderSize) return Invalid();
  uint32_t header_size = bytes::GetU32(&b[0]);
  int32_t width = static_cast<int32_t>(bytes::GetU32(&b[4]));
  int32_t double_height = static_cast<int32_t>(bytes::GetU32(&b[8]));
  uint32_t bits = bytes::GetU16(&b[14]);
  uint32_t compression = bytes::GetU32(&b[16]);
  uint32_t used_colours = bytes::GetU32(&b[32]);
  int32_t height = double_height / 2;
  if (header_size < kInfoHeaderSize || header_size > b.size() || compression != 0) return Invalid();
  if (width <= 0 || width > kMaxIconSide || height <= 0 || height > kMaxIconSide) return Invalid();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return Invalid();
  size_t colours = bits <= 8 ? (used_colours ? used_colours : 1u << bits) : 0;
  if (colours > 256) return Invalid();
  size_t palette_at = header_size;
  size_t bits_at = palette_at + 4 * colours;
  size_t colour_row = RowBytes(width, bits), mask_row = RowBytes(width, 1);
  size_t mask_at = bits_at + colour_row * static_cast<size_t>(height);
  bool has_mask = mask_at + mask_row * static_cast<size_t>(height) <= b.size();
  // A 32-bit image carries its own alpha and may come without a mask; others need one.
  if (mask_at > b.size() || (!has_mask && bits != 32)) return Invalid();

  std::vector<uint32_t> palette(colours);
  for (size_t i = 0; i < colours; ++i) {
    size_t at = palette_at + 4 * i;
    palette[i] = b[at + 2] | (b[at + 1] << 8) | (b[at] << 16);
  }
  std::vector<uint32_t> rgb(static_cast<size_t>(width) * height), alpha(rgb.size());
  bool any_alpha = false;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = b.data() + bits_at + colour_row * static_cast<size_t>(height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      size_t at = static_cast<size_t>(y) * width + x;
      rgb[at] = PixelOfRow(row, x, bits, palette, alpha[at]);
      any_alpha |= bits == 32 && alpha[at] != 0;
    }
  }
  // Without alpha of its own, the AND mask says which pixels are see-through.
  if (!any_alpha) {
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = has_mask ? b.data() + mask_at + mask_row * static_cast<size_t>(height - 1 - y) : nullptr;
      for (int32_t x = 0; x < width; ++x) {
        bool see_through = row && ((row[x / 8] >> (7 - x % 8)) & 1);
        alpha[static_cast<size_t>(y) * width + x] = see_through ? 0 : 255;
      }
    }
  }

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    SetLastError(kErrorNotEnoughMemory);
    return Bitmap();
  }
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int32_t y = 0; y < height; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int32_t x = 0; x < width; ++x) {
      size_t at = static_cast<size_t>(y) * width + x;
      uint32_t a = alpha[at], c = rgb[at];
      // Cairo keeps premultiplied 0xAARRGGBB words.
      uint32_t r = (c & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255, bl = ((c >> 16) & 0xFF) * a / 255;
      out[x] = (a << 24) | (r << 16) | (g << 8) | bl;
    }
  }
  cairo_surface_mark_dirty(surface);
  SetLastError(kErrorSuccess);
  return Bitmap(surface);
}

// The entry nearest the size; of equally near ones, the one with the most bits per pixel.
const Entry* Nearest(const std::vector<Entry>& entries, int32_t size) {
  const Entry* best = nullptr;
  int32_t best_distance = 0;
  for (const Entry& e : entries) {
    int32_t distance = std::abs(e.width - size) + std::abs(e.height - size);
    if (!best || distance < best_distance || (distance == best_distance && e.bits > best->bits)) {
      best = &e;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

Bitmap DecodeIcon(std::span<const uint8_t> b, int32_t size) {
  if (size <= 0 || size > kMaxIconSide || b.size() < kDirectorySize || bytes::GetU16(&b[0]) != 0 ||
      bytes::GetU16(&b[2]) != 1)
    return Invalid();
  size_t count = bytes::GetU16(&b[4]);
  if (count == 0 || kDirectorySize + kEntrySize * count > b.size()) return Invalid();
  std::vector<Entry> entries;
  for (size_t i = 0; i < count; ++i) {
    size_t at = kDirectorySize + kEntrySize * i;
    uint32_t length = bytes::GetU32(&b[at + 8]), offset = bytes::GetU32(&b[at + 12]);
    if (offset > b.size() || length > b.size() - offset) return Invalid();
    int32_t width = b[at] ? b[at] : kMaxIconSide, height = b[at + 1] ? b[at + 1] : kMaxIconSide;
    entries.push_back({width, height, bytes::GetU16(&b[at + 6]), b.subspan(offset, length)});
  }
  const Entry* chosen = Nearest(entries, size);
  std::span<const uint8_t> image = chosen->image;
  bool png = image.size() >= sizeof kPngSignature && std::memcmp(image.data(), kPngSignature, sizeof kPngSignature) == 0;
  Bitmap decoded = png ? Bitmap::DecodePng(image) : DecodeDib(image);
  if (decoded.IsEmpty()) return Invalid();
  if (decoded.width() == size && decoded.height() == size) return decoded;
  return decoded.Scaled(size, size);
}

}  // namespace platform
