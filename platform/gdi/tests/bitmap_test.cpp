// BMP and PNG files, and bitmaps drawn through raster operations and key colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/base/lasterror.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/tests/sample_pictures.h"

using namespace platform;

namespace {

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kRed = MakeColour(255, 0, 0);

// The sizes are compared first so that the loop reads only pixels both bitmaps have. A failed
// ASSERT here leaves this helper, not the test that called it.
void ExpectSamePixels(const Bitmap& a, const Bitmap& b) {
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) ASSERT_EQ(a.PixelAt(x, y), b.PixelAt(x, y)) << x << "," << y;
}

// A 2 x 2 bottom-up BMP of 8 bits per pixel with a three-colour palette.
std::vector<uint8_t> PaletteBmp() {
  // The pixels start at 14 + 40 + 3 * 4 = 66, after the two headers and the palette, whose entries
  // are blue, green, red, 0. Each row is 2 bytes padded to 4, so the whole file is 74 bytes.
  std::vector<uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0,  // file header, pixels at 66
                            40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0,  // 2 x 2, 8 bits
                            0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            3, 0, 0, 0, 0, 0, 0, 0,                          // three colours used
                            0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0,        // red, green, blue
                            2, 1, 0, 0,                                      // bottom row: blue, green
                            0, 0, 0, 0};                                     // top row: red, red
  return b;
}

}  // namespace

TEST(Bitmap, BmpAndPngFilesKeepEveryPixel) {
  auto dir = TestTempDir("gdi_bitmap_");
  Bitmap sample = SamplePicture();
  ASSERT_TRUE(sample.SaveBmp(dir / "s.bmp"));
  ASSERT_TRUE(sample.SavePng(dir / "s.png"));
  ExpectSamePixels(Bitmap::Load(dir / "s.bmp"), sample);
  ExpectSamePixels(Bitmap::Load(dir / "s.png"), sample);
  // Rows are padded to four bytes: 5 pixels of 3 bytes take 16.
  EXPECT_EQ(std::filesystem::file_size(dir / "s.bmp"), 54u + 3 * 16);
  std::filesystem::remove_all(dir);
}

TEST(Bitmap, PaletteBmpReadsBottomUp) {
  Bitmap b = Bitmap::DecodeBmp(PaletteBmp());
  ASSERT_FALSE(b.IsEmpty());
  EXPECT_EQ(b.PixelAt(0, 0), kRed);
  // The first row stored, indexes 2 and 1, must come out as the lower row, y = 1: blue, then
  // green.
  EXPECT_EQ(b.PixelAt(0, 1), MakeColour(0, 0, 255));
  EXPECT_EQ(b.PixelAt(1, 1), MakeColour(0, 255, 0));
}

TEST(Bitmap, DamagedFilesAreRefused) {
  std::vector<uint8_t> truncated = PaletteBmp();
  // Leaves 71 of the 74 bytes, so the second row stored has only its first byte.
  truncated.resize(truncated.size() - 3);
  std::vector<uint8_t> bad_index = PaletteBmp();
  bad_index[28] = 7;  // 7 bits per pixel
  std::vector<uint8_t> huge = PaletteBmp();
  // Byte 21 is the top byte of the little-endian width at offset 18, which turns 2 into
  // 0x7F000002.
  huge[21] = 0x7F;  // width far beyond what the file holds
  std::vector<uint8_t> compressed = PaletteBmp();
  compressed[30] = 1;  // run-length compression is not read
  for (const auto& bytes : {truncated, bad_index, huge, compressed}) {
    // Cleared for each case, so an error left by the one before cannot pass for this one's.
    SetLastError(0);
    EXPECT_TRUE(Bitmap::DecodeBmp(bytes).IsEmpty());
    EXPECT_EQ(GetLastError(), kErrorInvalidData);
  }
  // Only the first four bytes are those of the PNG signature.
  uint8_t not_png[] = {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 1, 2};
  EXPECT_TRUE(Bitmap::DecodePng(not_png).IsEmpty());
  EXPECT_TRUE(Bitmap::Load("/nonexistent/picture.png").IsEmpty());
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST(Bitmap, StretchAndInvertThroughRasterOperations) {
  Bitmap canvas(20, 20, kWhite);
  DeviceContext dc(canvas);
  Bitmap sample = SamplePicture();
  // The source rectangle comes first, then the destination, each as left, top, right, bottom.
  // Doubling 5 x 3 to 10 x 6 makes every source pixel a 2 x 2 block, so canvas pixel (9, 5) shows
  // source pixel (4, 2).
  dc.StretchBitmap(sample, {0, 0, 5, 3}, {0, 0, 10, 6});
  EXPECT_EQ(canvas.PixelAt(0, 0), kRed);
  EXPECT_EQ(canvas.PixelAt(1, 1), kRed);
  EXPECT_EQ(canvas.PixelAt(2, 0), kWhite);
  EXPECT_EQ(canvas.PixelAt(9, 5), MakeColour(1, 2, 3));

  // The source is XORed into the canvas: white 0xFFFFFF with red 0x0000FF gives 0xFFFF00, which is
  // red 0, green 255, blue 255. The same call again undoes it and brings back white.
  dc.StretchBitmap(sample, {0, 0, 5, 3}, {10, 10, 15, 13}, kSrcInvert);
  EXPECT_EQ(canvas.PixelAt(10, 10), MakeColour(0, 255, 255));
  dc.StretchBitmap(sample, {0, 0, 5, 3}, {10, 10, 15, 13}, kSrcInvert);
  EXPECT_EQ(canvas.PixelAt(10, 10), kWhite);
}

TEST(Bitmap, KeyColourIsLeftOut) {
  // The canvas is blue, not white, so that a skipped white pixel can be told from a copied one.
  Bitmap canvas(10, 10, MakeColour(0, 0, 255));
  DeviceContext dc(canvas);
  Bitmap sample = SamplePicture();
  dc.TransparentBitmap(sample, {0, 0, 5, 3}, {0, 0, 5, 3}, kWhite);
  EXPECT_EQ(canvas.PixelAt(0, 0), kRed);
  // The sample is white at (1, 0), which is the key colour, so the canvas keeps its blue there.
  EXPECT_EQ(canvas.PixelAt(1, 0), MakeColour(0, 0, 255));
}
