// The BMP quarter turn and pixel setter over the checked BMP layout, and the PNG and GIF
// header reads.
#include "zov/builtins/picture_bytes.h"

#include <algorithm>
#include <cstring>

#include "platform/base/bytes.h"
#include "platform/gdi/bmp.h"
#include "platform/gdi/picture_library.h"

namespace {

// Works on whole picture files held in memory. The BMP routines let ReadBmpLayout check the header
// and find the rows; the quarter turn then builds a new file pixel by pixel through GetPixel and
// PutPixel, while the pixel setter changes the caller's bytes in place. The size read looks at the
// first bytes of a PNG or GIF alone and sets its results only on success.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Byte offsets from the start of the file. The info header begins at 14, so its width field at 4
// lies at 18.
constexpr size_t kFileSizeField = 2;
constexpr size_t kWidthField = 18;
constexpr size_t kHeightField = 22;
constexpr size_t kImageSizeField = 34;

// Pixel x of a stored row, for depths of 1, 4, 8, 24 and 32 bits; the leftmost pixel of a
// byte is its most significant bit or high nibble.
uint32_t GetPixel(const uint8_t* row, int32_t x, uint32_t bits) {
  switch (bits) {
    // Pixel 10 is in byte 1, shifted down by 7 - 2 = 5.
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    case 8: return row[x];
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    default: return platform::bytes::GetU32(row + 4 * x);
  }
}

// The counterpart of GetPixel: for depths below 8 it changes the pixel's own bits and keeps its
// neighbours in the byte.
void PutPixel(uint8_t* row, int32_t x, uint32_t bits, uint32_t pixel) {
  switch (bits) {
    case 1: {
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      row[x / 8] = static_cast<uint8_t>(pixel ? row[x / 8] | bit : row[x / 8] & ~bit);
      break;
    }
    case 4: {
      int shift = x % 2 ? 0 : 4;
      // The pixel must fit in four bits, or it would spill into the other nibble.
      row[x / 2] = static_cast<uint8_t>((row[x / 2] & ~(0xF << shift)) | (pixel << shift));
      break;
    }
    case 8: row[x] = static_cast<uint8_t>(pixel); break;
    case 24:
      row[3 * x] = static_cast<uint8_t>(pixel);
      row[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(pixel >> 16);
      break;
    default: platform::bytes::PutU32(row + 4 * x, pixel);
  }
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

std::optional<std::vector<uint8_t>> RotatedBmp(std::span<const uint8_t> bytes) {
  std::optional<platform::BmpLayout> layout = platform::ReadBmpLayout(bytes);
  // The turn below counts rows from the bottom, so top-down files are refused.
  if (!layout || layout->top_down) return std::nullopt;
  int32_t w = layout->width, h = layout->height;
  uint32_t bits = layout->bits;
  // A new row holds h pixels, padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
  // 32 = 4 words, 16 bytes.
  size_t target_row = ((static_cast<size_t>(bits) * h + 31) / 32) * 4;
  std::vector<uint8_t> out(layout->pixel_offset + target_row * w, 0);
  // Copies everything ahead of the pixels, a palette included, so the size fields are set after
  // it.
  std::copy(bytes.begin(), bytes.begin() + layout->pixel_offset, out.begin());
  platform::bytes::PutU32(&out[kFileSizeField], static_cast<uint32_t>(out.size()));
  platform::bytes::PutU32(&out[kWidthField], static_cast<uint32_t>(h));
  platform::bytes::PutU32(&out[kHeightField], static_cast<uint32_t>(w));
  // The image size may be 0 for uncompressed rows; otherwise it follows the new rows.
  if (platform::bytes::GetU32(&out[kImageSizeField]) != 0)
    platform::bytes::PutU32(&out[kImageSizeField], static_cast<uint32_t>(target_row * w));
  if (bits == 16) return out;
  const uint8_t* source = bytes.data() + layout->pixel_offset;
  uint8_t* target = out.data() + layout->pixel_offset;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = source + layout->row_size * y;
    // A clockwise turn: the first pixel of the bottom row goes to stored row w - 1, the new top
    // row, at column 0.
    for (int32_t x = 0; x < w; ++x) PutPixel(target + target_row * (w - 1 - x), y, bits, GetPixel(row, x, bits));
  }
  return out;
}

bool SetBmpPixel(std::span<uint8_t> bytes, int32_t x, int32_t y, platform::Colour colour) {
  std::optional<platform::BmpLayout> layout = platform::ReadBmpLayout(bytes);
  // Here y counts stored rows, so in a bottom-up file 0 is the bottom row.
  if (!layout || layout->bits != 24 || x < 0 || x >= layout->width || y < 0 || y >= layout->height) return false;
  uint8_t* pixel = bytes.data() + layout->pixel_offset + layout->row_size * y + 3 * static_cast<size_t>(x);
  // BMP stores blue first.
  pixel[0] = static_cast<uint8_t>(platform::BlueOf(colour));
  pixel[1] = static_cast<uint8_t>(platform::GreenOf(colour));
  pixel[2] = static_cast<uint8_t>(platform::RedOf(colour));
  return true;
}

bool HeaderPictureSize(int32_t format, std::span<const uint8_t> b, int32_t& width, int32_t& height) {
  if (format == platform::kPicturePng) {
    // The 24 bytes are the signature (8), chunk length (4), "IHDR" (4), width (4) and height (4).
    if (b.size() < 24 || std::memcmp(b.data(), kPngSignature, sizeof kPngSignature) != 0 ||
        std::memcmp(b.data() + 12, "IHDR", 4) != 0)
      return false;
    uint32_t w = BigEndian32(&b[16]), h = BigEndian32(&b[20]);
    // Larger values would turn negative in the signed results.
    if (w > INT32_MAX || h > INT32_MAX) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
  }
  // The four letters match both GIF87a and GIF89a. Formats other than PNG are all tried as GIF.
  if (b.size() < 10 || std::memcmp(b.data(), "GIF8", 4) != 0) return false;
  // Low byte first: 0x40, 0x01 gives 320.
  width = b[6] | (b[7] << 8);
  height = b[8] | (b[9] << 8);
  return true;
}

