// The picture library: conversions between BMP, PNG and JPEG both ways and from GIF and TIFF
// (fixtures written by ImageMagick), sizes, resizing, formats it does not read, the BMP
// header checks, and every reader on damaged and truncated files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gdi/bmp.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/picture_library.h"
#include "platform/gdi/png.h"
#include "platform/gdi/shell_icons.h"
#include "platform/gdi/tests/sample_pictures.h"

using namespace platform;

namespace {

// Builds small bitmaps, encodes them here or through the ImageMagick command line, and passes the
// bytes to the conversion, resize and decode functions. Results are decoded again and compared
// with the starting bitmap by ExpectNear, exactly for lossless formats and within a tolerance for
// JPEG. The later tests patch header fields, cut files short and invert bytes to see that readers
// refuse or survive them. Cases that use Magick need the convert program on the path.
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kRed = MakeColour(255, 0, 0);
constexpr Colour kBlue = MakeColour(0, 0, 255);

// A file that cannot be opened gives an empty vector, not an error, so callers notice a missing
// file only through what they do with the bytes.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Nine by seventeen: every pass of an interlaced GIF holds rows of it.
Bitmap Tall() {
  Bitmap b(9, 17, kWhite);
  // The red part grows by 15 a row, up to 240 in row 16, so it fits a byte and no two rows are
  // alike. A row put in the wrong place by the interlace order therefore shows.
  for (int32_t y = 0; y < 17; ++y) b.SetPixel(y % 9, y, MakeColour(static_cast<uint32_t>(15 * y), 200, 0));
  return b;
}

// Two 16 x 16 blocks, red and blue: JPEG keeps flat blocks of its own block size nearly exact.
Bitmap Blocks() {
  Bitmap b(32, 16, kRed);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 16; x < 32; ++x) b.SetPixel(x, y, kBlue);
  return b;
}

// The picture's file in another format, written by ImageMagick from a BMP of it.
std::vector<uint8_t> Magick(const Bitmap& picture, const std::string& extension, const std::string& options = "") {
  // The folder's name depends on the process and the running test, so calls within one test share
  // it. Removing it at the end keeps one call's output from being taken for the next one's.
  auto dir = TestTempDir("gdi_pictures_");
  EXPECT_TRUE(picture.SaveBmp(dir / "in.bmp"));
  std::string out = (dir / ("out." + extension)).string();
  // The extension selects the format written, and the options stand between input and output so
  // that they act on the picture already read.
  std::string command = "convert " + (dir / "in.bmp").string() + " " + options + " " + out;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<uint8_t> bytes = ReadAll(out);
  std::filesystem::remove_all(dir);
  return bytes;
}

// The assertions end only this helper at the first bad pixel; the calling test carries on. Sizes
// are compared first because the loops use the size of a to read b as well.
void ExpectNear(const Bitmap& a, const Bitmap& b, uint32_t tolerance) {
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      Colour p = a.PixelAt(x, y), q = b.PixelAt(x, y);
      for (int shift : {0, 8, 16}) {
        // The channels are made signed before subtracting, since an unsigned 3 - 5 would wrap to a
        // huge difference.
        int32_t d = static_cast<int32_t>((p >> shift) & 0xFF) - static_cast<int32_t>((q >> shift) & 0xFF);
        ASSERT_LE(static_cast<uint32_t>(std::abs(d)), tolerance) << x << "," << y << " " << std::hex << p << " " << q;
      }
    }
  }
}

}  // namespace

TEST(PictureLibrary, ConvertsBetweenFormats) {
  Bitmap sample = SamplePicture(), blocks = Blocks(), tall = Tall();
  struct Case {
    const char* name;
    const Bitmap& picture;
    std::vector<uint8_t> source;
    int32_t source_format;
    int32_t target_format;
    // Largest difference allowed in a colour channel: 0 where both formats are lossless, 8 where a
    // JPEG is involved.
    uint32_t tolerance;
  } cases[] = {
      {"bmp to png", sample, sample.EncodeBmp(), kPictureBmp, kPicturePng, 0},
      {"png to bmp", sample, sample.EncodePng(), kPicturePng, kPictureBmp, 0},
      {"bmp to jpeg", blocks, blocks.EncodeBmp(), kPictureBmp, kPictureJpeg, 8},
      {"jpeg to bmp", blocks, blocks.EncodeJpeg(90), kPictureJpeg, kPictureBmp, 8},
      {"jpeg to png", blocks, blocks.EncodeJpeg(90), kPictureJpeg, kPicturePng, 8},
      {"png to jpeg", blocks, blocks.EncodePng(), kPicturePng, kPictureJpeg, 8},
      {"magick jpeg to bmp", blocks, Magick(blocks, "jpg", "-quality 95"), kPictureJpeg, kPictureBmp, 8},
      {"gif to bmp", sample, Magick(sample, "gif"), kPictureGif, kPictureBmp, 0},
      {"interlaced gif to png", tall, Magick(tall, "gif", "-interlace GIF"), kPictureGif, kPicturePng, 0},
      {"tiff to png", sample, Magick(sample, "tif"), kPictureTiff, kPicturePng, 0},
      {"compressed tiff to bmp", sample, Magick(sample, "tif", "-compress lzw"), kPictureTiff, kPictureBmp, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureHandle converted = PLConvertImage(c.source, c.source_format, c.target_format);
    ASSERT_TRUE(converted);
    // The format is recognised from the bytes themselves, so a source handed back unconverted
    // would fail here.
    EXPECT_EQ(SniffPictureFormat(converted->bytes), c.target_format);
    ExpectNear(DecodePicture(converted->bytes, c.target_format), c.picture, c.tolerance);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(PLGetImageDimensions(c.source, c.source_format, width, height));
    EXPECT_EQ(width, c.picture.width());
    EXPECT_EQ(height, c.picture.height());
  }
}

TEST(PictureLibrary, FormatsItDoesNotReadOrWriteFail) {
  std::vector<uint8_t> bmp = SamplePicture().EncodeBmp();
  // The bytes of a BMP tagged as another format are read as that format.
  for (int32_t format : {kPictureTga, kPicturePict, kPictureWmf, kPicturePcx, kPicturePgm, kPictureJpeg}) {
    EXPECT_FALSE(PLConvertImage(bmp, format, kPicturePng)) << format;
    // The -1 shows whether a failed call writes to its outputs: width has to come back untouched.
    int32_t width = -1, height = -1;
    EXPECT_FALSE(PLGetImageDimensions(bmp, format, width, height)) << format;
    EXPECT_EQ(width, -1);
  }
  for (int32_t target : {kPictureGif, kPictureTiff, kPictureTga}) EXPECT_FALSE(PLConvertImage(bmp, kPictureBmp, target));
  EXPECT_FALSE(PLConvertImage({}, kPictureBmp, kPicturePng));
  // A JPEG that ends before its picture does is refused, not padded.
  std::vector<uint8_t> jpeg = Blocks().EncodeJpeg(90);
  EXPECT_FALSE(PLConvertImage(std::span<const uint8_t>(jpeg.data(), jpeg.size() - 40), kPictureJpeg, kPicturePng));
  // This function is told no format and has to recognise one from the bytes; three bytes of a P6
  // header are not enough for a picture.
  EXPECT_FALSE(PLMemoryToBitmap(std::vector<uint8_t>{'P', '6', '\n'}));
}

TEST(PictureLibrary, ResizeKeepsTheFormatAndTheColours) {
  Bitmap blocks = Blocks();
  struct Case {
    std::vector<uint8_t> source;
    int32_t format;
    // JPEG gets a wider margin here because the picture is compressed twice, once as the source
    // and once more after resizing.
    uint32_t tolerance;
  } cases[] = {
      {blocks.EncodeBmp(), kPictureBmp, 0},
      {blocks.EncodePng(), kPicturePng, 0},
      {blocks.EncodeJpeg(90), kPictureJpeg, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    PictureHandle resized = PLResize(c.source, c.format, 64, 8);
    ASSERT_TRUE(resized);
    EXPECT_EQ(SniffPictureFormat(resized->bytes), c.format);
    Bitmap picture = DecodePicture(resized->bytes, c.format);
    ASSERT_EQ(picture.width(), 64);
    ASSERT_EQ(picture.height(), 8);
    // Well inside each block the colour is the block's.
    ExpectNear(Bitmap(1, 1, picture.PixelAt(8, 4)), Bitmap(1, 1, kRed), c.tolerance);
    // The seam between the blocks moves from x = 16 to x = 32, so the probes at 8 and 56 each lie
    // 24 pixels from it. Wrapping single pixels in 1 x 1 bitmaps lets ExpectNear apply its
    // tolerance.
    ExpectNear(Bitmap(1, 1, picture.PixelAt(56, 4)), Bitmap(1, 1, kBlue), c.tolerance);
  }
  EXPECT_FALSE(PLResize(blocks.EncodeBmp(), kPictureBmp, 0, 8));
  EXPECT_FALSE(PLResize(Magick(blocks, "gif"), kPictureGif, 64, 8));  // GIF is not written
}

TEST(PictureLibrary, GifTransparentColourIsSeeThrough) {
  PictureHandle image = PLMemoryToBitmap(Magick(SamplePicture(), "gif", "-transparent white"));
  ASSERT_TRUE(image);
  const Bitmap& picture = image->bitmap;
  ASSERT_EQ(picture.width(), 5);
  // (1, 0) is white in the sample, the colour made transparent, while (0, 0) is red and has to
  // stay opaque.
  EXPECT_EQ(picture.AlphaAt(1, 0), 0u);
  EXPECT_EQ(picture.AlphaAt(0, 0), 255u);
  EXPECT_EQ(picture.PixelAt(0, 0), kRed);
}

TEST(PictureLibrary, PngKeepsStraightAlpha) {
  // The second pixel has alpha 0 but a colour of its own. Multiplying colours by alpha on the way
  // would turn it into 0, 0, 0, so equal bytes prove that the colours are stored unscaled.
  RgbaImage image{2, 1, {10, 20, 30, 128, 200, 100, 50, 0}};
  std::vector<uint8_t> png = EncodePngRgba(image, true);
  RgbaImage back;
  ASSERT_EQ(DecodePngRgba(png, back).code, 0u);
  EXPECT_EQ(back.rgba, image.rgba);
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t code;
  } cases[] = {
      {{0x89, 'P', 'N', 'G'}, 27},
      {std::vector<uint8_t>(40, 'x'), 28},
      {std::vector<uint8_t>(png.begin(), png.end() - 20), 1},
  };
  // A chunk claiming more bytes than the file holds is refused before the reader allocates
  // what it claims.
  std::vector<uint8_t> claims = png;
  // The signature takes 8 bytes and the header chunk 4 + 4 + 13 + 4 = 25, so the next chunk begins
  // at 33. Lengths are stored high byte first, which makes this one claim about two thousand
  // million bytes.
  claims[33] = 0x7F;  // the length of the chunk after the header chunk
  EXPECT_EQ(DecodePngRgba(claims, back).text, "a chunk is longer than the file");
  for (const Case& c : cases) EXPECT_EQ(DecodePngRgba(c.bytes, back).code, c.code);
}

TEST(PictureLibrary, BmpLayoutIsCheckedAgainstTheBytes) {
  std::vector<uint8_t> good = SamplePicture().EncodeBmp();  // 5 x 3, 24 bits, rows of 16 bytes at 54
  ASSERT_TRUE(ReadBmpLayout(good));
  EXPECT_EQ(ReadBmpLayout(good)->row_size, 16u);
  // Returns a copy of the good file with one 32-bit field replaced, low byte first as BMP stores
  // it, so the cases do not affect each other.
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  std::vector<uint8_t> short_rows = good;
  short_rows.resize(good.size() - 1);
  // The patched offsets are 10 for where the pixels start, 14 for the header size, 18 for the
  // width, 22 for the height and 30 for the compression. Height 0x80000000 has no positive
  // counterpart in 32 bits, and width 0x7FFFFFFF times 3 bytes overflows them.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"rows past the end", short_rows},
      {"pixels inside the headers", with(10, 20)},
      {"pixels past the end", with(10, static_cast<uint32_t>(good.size() + 1))},
      {"header larger than the file", with(14, 0xFFFFFFF0)},
      {"zero width", with(18, 0)},
      {"negative width", with(18, 0xFFFFFFFF)},
      {"smallest height", with(22, 0x80000000)},
      {"width beyond the rows", with(18, 0x7FFFFFFF)},
      {"run-length compressed", with(30, 1)},
      {"headers only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(ReadBmpLayout(c.bytes)) << c.what;
    EXPECT_TRUE(Bitmap::DecodeBmp(c.bytes).IsEmpty()) << c.what;
  }
  // A negative height means the top row is stored first; the layout reports that as a flag and
  // gives the height as a positive 3.
  std::optional<BmpLayout> top_down = ReadBmpLayout(with(22, static_cast<uint32_t>(-3)));
  ASSERT_TRUE(top_down);
  EXPECT_TRUE(top_down->top_down);
  EXPECT_EQ(top_down->height, 3);
}

// Every reader survives every truncation of a small file and every byte of it inverted.
TEST(PictureLibrary, DamagedFilesNeverReadOutsideTheirBytes) {
  Bitmap sample = SamplePicture();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Bitmap (*decode)(std::span<const uint8_t>);
  } cases[] = {
      {"bmp", sample.EncodeBmp(), Bitmap::DecodeBmp},
      {"png", sample.EncodePng(), Bitmap::DecodePng},
      {"jpeg", sample.EncodeJpeg(90), Bitmap::DecodeJpeg},
      {"gif", Magick(sample, "gif", "-interlace GIF"), Bitmap::DecodeGif},
      {"tiff", Magick(sample, "tif", "-compress lzw"), Bitmap::DecodeTiff},
      {"ico", Magick(sample, "ico"), [](std::span<const uint8_t> b) { return DecodeIcon(b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The intact file has to decode, or the loops below would only exercise early refusals.
    ASSERT_FALSE(c.decode(c.bytes).IsEmpty());
    for (size_t length = 0; length < c.bytes.size(); ++length) {
      Bitmap cut = c.decode(std::span<const uint8_t>(c.bytes.data(), length));
      if (!cut.IsEmpty()) {
        // A reader may still return a picture from a shortened file, but its size has to stay
        // within the limit. The product is taken in 64 bits so that it cannot overflow.
        EXPECT_LE(int64_t{cut.width()} * cut.height(), kMaxBitmapPixels);
      }
    }
    for (size_t at = 0; at < c.bytes.size(); ++at) {
      std::vector<uint8_t> damaged = c.bytes;
      damaged[at] ^= 0xFF;
      // The result does not matter, as some inverted bytes still leave a readable picture; the
      // call only has to return without crashing or throwing.
      c.decode(damaged);
    }
  }
}

TEST(ShellIcons, KindsOfFilesHaveTheirColours) {
  struct Case {
    const char* extension;
    int32_t size;
    // Expected colour at the middle of the width and 23/32 of the height: (16, 23) for size 32 and
    // (8, 11) for size 16, where 11.5 is rounded down. An unknown kind shows white there.
    Colour band;
  } cases[] = {
      {"pdf", 16, MakeColour(204, 32, 32)}, {".PDF", 32, MakeColour(204, 32, 32)},
      {"xlsx", 32, MakeColour(30, 140, 60)}, {"unknown", 32, kWhite},
  };
  for (const Case& c : cases) {
    Bitmap icon = ShellFileIcon(c.extension, c.size);
    ASSERT_EQ(icon.width(), c.size) << c.extension;
    ASSERT_EQ(icon.height(), c.size) << c.extension;
    // The band lies across the page's lower part; the corners are see-through.
    EXPECT_EQ(icon.PixelAt(c.size / 2, c.size * 23 / 32), c.band) << c.extension;
    EXPECT_EQ(icon.AlphaAt(0, 0), 0u) << c.extension;
  }
}
