// The icon file reader on icon files made here: DIB images with a palette and an AND mask,
// 32-bit images with alpha, PNG images, the choice among sizes, and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/icon.h"

using platform::Bitmap;

namespace {

void U16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void U32(std::vector<uint8_t>& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}

// A square DIB image: 4 bits per pixel, palette red (0) and blue (1); the left half is
// index 0, the right half index 1; the AND mask makes the bottom row see-through.
std::vector<uint8_t> PalettedDib(int32_t side) {
  std::vector<uint8_t> b;
  U32(b, 40);
  U32(b, static_cast<uint32_t>(side));
  U32(b, static_cast<uint32_t>(2 * side));
  U16(b, 1);
  U16(b, 4);
  for (int i = 0; i < 6; ++i) U32(b, 0);
  U32(b, 0x00FF0000);  // palette entries are blue, green, red, 0: index 0 is red
  U32(b, 0x000000FF);  // index 1 is blue
  for (int i = 2; i < 16; ++i) U32(b, 0);
  size_t colour_row = ((side * 4 + 31) / 32) * 4, mask_row = ((side + 31) / 32) * 4;
  for (int32_t y = 0; y < side; ++y) {
    std::vector<uint8_t> row(colour_row, 0);
    for (int32_t x = side / 2; x < side; ++x) row[x / 2] |= static_cast<uint8_t>(x % 2 ? 0x01 : 0x10);
    b.insert(b.end(), row.begin(), row.end());
  }
  for (int32_t y = 0; y < side; ++y) {  // bottom-up: the first mask row is the bottom row
    std::vector<uint8_t> row(mask_row, y == 0 ? 0xFF : 0x00);
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// A 32-bit DIB of one colour whose left half is see-through by its alpha (no AND mask).
std::vector<uint8_t> AlphaDib(int32_t side) {
  std::vector<uint8_t> b;
  U32(b, 40);
  U32(b, static_cast<uint32_t>(side));
  U32(b, static_cast<uint32_t>(2 * side));
  U16(b, 1);
  U16(b, 32);
  for (int i = 0; i < 6; ++i) U32(b, 0);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      b.push_back(0);    // blue
      b.push_back(200);  // green
      b.push_back(0);    // red
      b.push_back(x < side / 2 ? 0 : 255);
    }
  return b;
}

struct Image {
  int32_t side;
  uint32_t bits;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> IconFile(const std::vector<Image>& images) {
  std::vector<uint8_t> b;
  U16(b, 0);
  U16(b, 1);
  U16(b, static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const Image& i : images) {
    b.push_back(static_cast<uint8_t>(i.side & 0xFF));
    b.push_back(static_cast<uint8_t>(i.side & 0xFF));
    b.push_back(0);
    b.push_back(0);
    U16(b, 1);
    U16(b, i.bits);
    U32(b, static_cast<uint32_t>(i.bytes.size()));
    U32(b, offset);
    offset += static_cast<uint32_t>(i.bytes.size());
  }
  for (const Image& i : images) b.insert(b.end(), i.bytes.begin(), i.bytes.end());
  return b;
}

constexpr platform::Colour kRed = 0x0000FF;
constexpr platform::Colour kBlue = 0xFF0000;

}  // namespace

TEST(Icons, PalettedImageWithItsMask) {
  Bitmap icon = platform::DecodeIcon(IconFile({{32, 4, PalettedDib(32)}}));
  ASSERT_FALSE(icon.IsEmpty());
  EXPECT_EQ(icon.width(), 32);
  EXPECT_EQ(icon.height(), 32);
  EXPECT_EQ(icon.PixelAt(3, 3), kRed);
  EXPECT_EQ(icon.PixelAt(28, 3), kBlue);
  EXPECT_EQ(icon.AlphaAt(3, 3), 255u);
  EXPECT_EQ(icon.AlphaAt(3, 31), 0u);  // the mask's bottom row
}

TEST(Icons, NearestSizeIsChosenAndScaled) {
  // 32 x 32 is asked for: the 32-bit 32 image wins over the 16 and 48 ones.
  std::vector<uint8_t> file = IconFile({{16, 4, PalettedDib(16)}, {32, 32, AlphaDib(32)}, {48, 4, PalettedDib(48)}});
  Bitmap icon = platform::DecodeIcon(file);
  ASSERT_FALSE(icon.IsEmpty());
  EXPECT_EQ(icon.AlphaAt(4, 4), 0u);
  EXPECT_EQ(icon.AlphaAt(28, 4), 255u);
  EXPECT_EQ(icon.PixelAt(28, 4), platform::MakeColour(0, 200, 0));
  // 16 is asked for: the 16 image, as it is.
  Bitmap small = platform::DecodeIcon(file, 16);
  EXPECT_EQ(small.width(), 16);
  EXPECT_EQ(small.PixelAt(2, 2), kRed);
  // Only a 16 image: scaled up to 32.
  Bitmap scaled = platform::DecodeIcon(IconFile({{16, 4, PalettedDib(16)}}));
  EXPECT_EQ(scaled.width(), 32);
  EXPECT_EQ(scaled.PixelAt(4, 4), kRed);
}

TEST(Icons, PngImage) {
  Bitmap source(32, 32, kBlue);
  std::vector<uint8_t> png;
  cairo_surface_write_to_png_stream(
      source.surface(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  Bitmap icon = platform::DecodeIcon(IconFile({{32, 32, png}}));
  ASSERT_FALSE(icon.IsEmpty());
  EXPECT_EQ(icon.PixelAt(10, 10), kBlue);
}

TEST(Icons, DamagedFilesAreRefused) {
  std::vector<uint8_t> good = IconFile({{32, 4, PalettedDib(32)}});
  auto patched = [&good](size_t at, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  std::vector<uint8_t> dib = PalettedDib(32);
  std::vector<uint8_t> cut_mask(dib.begin(), dib.end() - 4);
  std::vector<uint8_t> bits2 = dib;
  bits2[14] = 2;
  std::vector<uint8_t> compressed = dib;
  compressed[16] = 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"cursor type", patched(2, 2)},
      {"no images", patched(4, 0)},
      {"more entries than bytes", patched(4, 200)},
      {"image beyond the end", patched(6 + 12 + 2, 0x7F)},
      {"image length beyond the end", patched(6 + 8 + 3, 0x7F)},
      {"mask cut short", IconFile({{32, 4, cut_mask}})},
      {"two bits per pixel", IconFile({{32, 4, bits2}})},
      {"compressed", IconFile({{32, 4, compressed}})},
      {"header only", IconFile({{32, 4, std::vector<uint8_t>(dib.begin(), dib.begin() + 30)}})},
      {"damaged png", IconFile({{32, 32, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}}})},
  };
  for (const Case& c : cases) {
    platform::SetLastError(0);
    EXPECT_TRUE(platform::DecodeIcon(c.bytes).IsEmpty()) << c.name;
    EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(platform::kErrorInvalidData)) << c.name;
  }
}
