// The image builtins run from compiled scripts in a headless window at 96 dots per inch:
// wrapping, measuring, converting, resizing, turning and editing image values, scale and
// icon values, drawing into a selected bitmap, and their operand errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/gdi/bmp.h"
#include "platform/gdi/picture_library.h"
#include "platform/gdi/png.h"
#include "zov/builtins/picture_bytes.h"
#include "zov/builtins/image_values.h"
#include "zov/builtins/tests/headless_window_fixture.h"
#include "zov/core/printer.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/window/display_list.h"

namespace {

using ImageBuiltins = HeadlessOutputWindowTest;

constexpr platform::Colour kWhite = 0xFFFFFF;
constexpr platform::Colour kBlack = 0;
constexpr platform::Colour kRed = platform::MakeColour(255, 0, 0);

// Nothing inside the text is escaped, so a path passed here must hold no quote of its own.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A value of another type gives "?", so a script that answers the wrong kind of value fails the
// comparison instead of being read as a string.
std::string Text(RV v) { return v->type == STRING_RV ? std::string(StringText(v), StringLength(v)) : "?"; }

// Copies the bytes out of the value, so the result can be kept and compared after further scripts
// have run.
std::vector<uint8_t> Bytes(RV v) {
  std::span<const uint8_t> b = ImageBytes(v);
  return {b.begin(), b.end()};
}

// A second call with the same name replaces the file, so names must differ when one script reads
// several. The stream is a temporary that closes at the end of its statement, which puts the bytes
// on disk before the path is handed out.
std::string WriteFixture(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = TestAppDataFolder() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The bytes of a file of the picture in another format, written by ImageMagick.
std::vector<uint8_t> Magick(const platform::Bitmap& picture, const std::string& extension) {
  // Both file names are fixed, so each call overwrites the files of the call before; the result is
  // read into memory before returning.
  std::string bmp = WriteFixture("magick.bmp", picture.EncodeBmp());
  std::string out = TestAppDataFolder() + "/magick." + extension;
  // EXPECT is used because the ASSERT macros can only stand in functions that return void. The
  // paths go to the shell unquoted, so the test folder's path must hold no spaces.
  EXPECT_EQ(std::system(("convert " + bmp + " " + out).c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A script expression for an image value of the file's bytes, wrapped by b2xxx.
std::string ImageOf(const char* wrapper, const std::string& name, const std::vector<uint8_t>& bytes) {
  // The outer parentheses let the expression stand directly after a builtin's name or inside a
  // tuple.
  return "(" + std::string(wrapper) + " (file " + Quoted(WriteFixture(name, bytes)) + "))";
}

// A bottom-up BMP of the depth whose pixel (x, y), y counting stored rows, has the value
// x + 3y + 1 (masked to the depth), with a grey colour table for depths up to 8 bits.
std::vector<uint8_t> NumberedBmp(int32_t width, int32_t height, uint32_t bits) {
  // 8 bits give 256 table entries; 16, 24 and 32 bits give none, and the pixels then follow the
  // headers directly.
  uint32_t colours = bits <= 8 ? 1u << bits : 0;
  // Rows are padded to whole 32-bit words: 9 pixels of 1 bit take (9 + 31) / 32 = 1 word, 4 bytes;
  // 3 pixels of 24 bits take 103 / 32 = 3 words, 12 bytes.
  size_t row = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // The two headers take 14 + 40 = 54 bytes and each colour 4, so 8-bit pixels start at 54 + 1024
  // = 1078.
  size_t offset = 54 + 4 * colours;
  std::vector<uint8_t> b(offset + row * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  platform::bytes::PutU32(&b[2], static_cast<uint32_t>(b.size()));
  platform::bytes::PutU32(&b[10], static_cast<uint32_t>(offset));
  platform::bytes::PutU32(&b[14], 40);
  platform::bytes::PutU32(&b[18], static_cast<uint32_t>(width));
  // A positive height marks the rows as stored from the bottom up.
  platform::bytes::PutU32(&b[22], static_cast<uint32_t>(height));
  platform::bytes::PutU16(&b[26], 1);
  platform::bytes::PutU16(&b[28], static_cast<uint16_t>(bits));
  platform::bytes::PutU32(&b[34], static_cast<uint32_t>(row * height));
  // Blue, green and red get the same value, and the fourth byte of each entry stays 0.
  for (uint32_t i = 0; i < colours; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<uint8_t>(i);
  // Shifting a 32-bit value by 32 is undefined, so the full mask is a case of its own.
  uint32_t mask = bits >= 32 ? 0xFFFFFFFF : (1u << bits) - 1;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* r = &b[offset + row * y];
    for (int32_t x = 0; x < width; ++x) {
      // Pixel (2, 1) gets 2 + 3 + 1 = 6. In a picture 3 wide the values run on without repeats; in
      // wider ones they recur, as (3, 0) and (0, 1) are both 4.
      uint32_t v = static_cast<uint32_t>(x + 3 * y + 1) & mask;
      // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0,
      // both in byte 0; at 1 bit, x = 8 goes to byte 1 shifted by 7. The OR relies on the buffer
      // starting as zeros. Deeper pixels are written lowest byte first.
      if (bits < 8) r[x * bits / 8] |= static_cast<uint8_t>(v << (8 - bits - (x * bits) % 8));
      else for (uint32_t k = 0; k < bits / 8; ++k) r[x * bits / 8 + k] = static_cast<uint8_t>(v >> (8 * k));
    }
  }
  return b;
}

// Undoes the packing of NumberedBmp, with y again counting stored rows and not rows from the top.
// The layout is dereferenced unchecked, so the bytes must have headers that can be read.
uint32_t PixelOf(const std::vector<uint8_t>& b, int32_t x, int32_t y) {
  platform::BmpLayout layout = *platform::ReadBmpLayout(b);
  const uint8_t* r = &b[layout.pixel_offset + layout.row_size * y];
  if (layout.bits < 8) return (r[x * layout.bits / 8] >> (8 - layout.bits - (x * layout.bits) % 8)) & ((1u << layout.bits) - 1);
  uint32_t v = 0;
  // Each byte is widened before the shift, because a plain byte is promoted to a signed int, which
  // a shift by 24 could overflow.
  for (uint32_t k = 0; k < layout.bits / 8; ++k) v |= uint32_t{r[x * layout.bits / 8 + k]} << (8 * k);
  return v;
}

// Starts at the pixel offset the file itself gives, so headers and colour table are left out and
// row padding is included.
std::vector<uint8_t> PixelArea(const std::vector<uint8_t>& b) {
  return {b.begin() + platform::bytes::GetU32(&b[10]), b.end()};
}

// The value's type goes to the decoder along with its bytes, so a result is decoded as the format
// it claims to be.
platform::Bitmap Decoded(RV image) { return platform::DecodePicture(ImageBytes(image), image->type); }

std::string Dump(OWindow* w) { return DumpDisplayList(w); }

// Whether the script, which makes a pair, answers the same value twice.
bool AnswersItsOperand(const std::string& pair) {
  // The two items are compared as references, not by content: a fresh copy with equal bytes counts
  // as a different value.
  RV t = RunScript(pair);
  return ItemValue(t, 0) == ItemValue(t, 1);
}

}  // namespace

TEST_F(ImageBuiltins, RotateTurnsA3By2BmpAndFourTurnsGiveItBack) {
  // The stored rows are 1 2 3 and 4 5 6, all different, so one misplaced pixel is enough to fail.
  std::vector<uint8_t> fixture = NumberedBmp(3, 2, 8);
  std::string b = ImageOf("b2bmp", "p.bmp", fixture);
  std::vector<uint8_t> once = Bytes(RunScript("rotate (" + b + ", 90)"));
  platform::BmpLayout layout = *platform::ReadBmpLayout(once);
  EXPECT_EQ(layout.width, 2);
  EXPECT_EQ(layout.height, 3);
  // Two pixels of 8 bits fill 2 bytes, padded to 4; the three rows then make the 12 bytes after
  // the pixel offset.
  EXPECT_EQ(layout.row_size, 4u);
  EXPECT_EQ(platform::bytes::GetU32(&once[2]), once.size());
  EXPECT_EQ(once.size(), layout.pixel_offset + 4 * 3);
  // Stored pixel (x, y) lands at (y, 2 - x): value 1 goes from (0, 0) to (0, 2) and 6 from (2, 1)
  // to (1, 0), giving the stored rows 3 6, 2 5 and 1 4. As rows are stored from the bottom, this
  // is a clockwise turn on screen.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(once, y, 2 - x), PixelOf(fixture, x, y)) << x << "," << y;
  // These degrees add up to 180, which would leave the picture upside down. Getting the fixture
  // back takes four equal quarter turns, so the degrees do not choose the turn.
  std::vector<uint8_t> four =
      Bytes(RunScript("rotate (rotate (rotate (rotate (" + b + ", 90), 180), 0), -90)"));
  // Whole files are compared, so the headers, colour table and padding must survive the turns as
  // well.
  EXPECT_EQ(four, fixture);
  // Another format is answered with a text and the script runs on; it is not an operand error.
  EXPECT_EQ(Text(RunScript("rotate (b2jpg (hex2b \"FFD8FF\"), 90)")), "rotate only supported for BMP images");
  // Empty and damaged values come back as they are.
  EXPECT_TRUE(AnswersItsOperand("let e = b2bmp (s2b \"\") in (e, rotate (e, 90))"));
  EXPECT_TRUE(AnswersItsOperand("let d = b2bmp (s2b \"BM damaged\") in (d, rotate (d, 90))"));
}

TEST(BmpRotation, EveryDepthTurnsEachPixel) {
  // 1 and 4 bits share a byte between pixels, 8 bits fill one, and 24 and 32 bits need several.
  for (uint32_t bits : {1u, 4u, 8u, 24u, 32u}) {
    SCOPED_TRACE(bits);
    // A width of 9 does not fill whole bytes at 1 and 4 bits, and the turned width of 5 does not
    // either, so the bit positions change in both directions.
    std::vector<uint8_t> source = NumberedBmp(9, 5, bits);
    std::optional<std::vector<uint8_t>> turned = RotatedBmp(source);
    ASSERT_TRUE(turned);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(PixelOf(*turned, y, 8 - x), PixelOf(source, x, y)) << x << "," << y;
    // The image size field must be worked out anew: at 8 bits the source has 5 rows of 12 bytes,
    // 60, and the turned picture 9 rows of 8, 72.
    EXPECT_EQ(platform::bytes::GetU32(&(*turned)[34]), turned->size() - platform::bytes::GetU32(&(*turned)[10]));
  }
  // 16-bit rows are not turned: the headers are, and the rows are left zero.
  std::optional<std::vector<uint8_t>> sixteen = RotatedBmp(NumberedBmp(9, 5, 16));
  ASSERT_TRUE(sixteen);
  EXPECT_EQ(platform::ReadBmpLayout(*sixteen)->width, 5);
  EXPECT_EQ(PixelArea(*sixteen), std::vector<uint8_t>(PixelArea(*sixteen).size(), 0));
}

TEST_F(ImageBuiltins, Bmp2PngConvertsACopy) {
  platform::Bitmap picture(7, 3, kWhite);
  // The two marks sit in opposite corners and the second has three different channels, so flipped
  // rows or swapped channels would show.
  picture.SetPixel(0, 0, kRed);
  picture.SetPixel(6, 2, platform::MakeColour(10, 20, 30));
  std::vector<uint8_t> bmp = picture.EncodeBmp();
  // The operand is returned beside the result so that its bytes can be checked after the
  // conversion, which must not have touched them.
  RV both = RunScript("let b = " + ImageOf("b2bmp", "c.bmp", bmp) + " in (bmp2png b, b)");
  RV png = ItemValue(both, 0);
  ASSERT_EQ(png->type, PNG_RV);
  EXPECT_EQ(Bytes(ItemValue(both, 1)), bmp);
  platform::Bitmap back = Decoded(png);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(back.PixelAt(x, y), picture.PixelAt(x, y));
  // A failure here stops the script and is logged, unlike the conversions in the next test, which
  // answer a text.
  EXPECT_NE(ErrorLogOfFailingScript("bmp2png (b2bmp (s2b \"BM\"))").find("line 1, bmp2png could not convert to png"), std::string::npos);
}

TEST_F(ImageBuiltins, ConversionsAnswerANewValueOrTheirFailureText) {
  // Width and height differ, so an exchange of the two would be noticed.
  platform::Bitmap picture(12, 5, kRed);
  struct Case {
    std::string script;
    int32_t type;  // 0: the failure text below
    const char* failure;
  } cases[] = {
      {"jpg2bmp " + ImageOf("b2jpg", "a.jpg", picture.EncodeJpeg(90)), BMP_RV, ""},
      {"png2bmp " + ImageOf("b2png", "a.png", picture.EncodePng()), BMP_RV, ""},
      {"bmp2jpg " + ImageOf("b2bmp", "a.bmp", picture.EncodeBmp()), JPEG_RV, ""},
      {"image2bmp " + ImageOf("b2gif", "a.gif", Magick(picture, "gif")), BMP_RV, ""},
      {"image2bmp " + ImageOf("b2tif", "a.tif", Magick(picture, "tif")), BMP_RV, ""},
      {"jpg2bmp (b2jpg (hex2b \"FFD8FFE0\"))", 0, "jpg2bmp could not convert to bmp"},
      {"png2bmp (b2png (s2b \"\"))", 0, "png2bmp could not convert to bmp"},
      {"bmp2jpg (b2bmp (s2b \"BM\"))", 0, "bmp2jpg could not convert to bmp"},
      {"image2bmp " + ImageOf("b2tga", "a.tga", Magick(picture, "tga")), 0, "image2bmp could not convert to bmp"},
  };
  for (const Case& c : cases) {
    RV v = RunScript(c.script);
    // Text gives "?" for anything but a string, so an image answered in place of the failure text
    // fails here.
    if (c.type == 0) {
      EXPECT_EQ(Text(v), c.failure) << c.script;
      continue;
    }
    ASSERT_EQ(v->type, c.type) << c.script;
    // Only the size is compared: JPEG is lossy, so its colours need not come back exactly.
    platform::Bitmap back = Decoded(v);
    EXPECT_EQ(back.width(), 12) << c.script;
    EXPECT_EQ(back.height(), 5) << c.script;
  }
  // A BMP is its own BMP.
  EXPECT_TRUE(AnswersItsOperand("let b = b2bmp (s2b \"BM\") in (b, image2bmp b)"));
}

TEST_F(ImageBuiltins, DimensionsInTwidsFromHeadersOrThePictureLibrary) {
  // An inch is 1200 twids, so at 96 dots per inch a pixel is 12.5: 300 x 100 pixels measure 3750 x
  // 1250.
  std::vector<uint8_t> png = platform::Bitmap(300, 100, kWhite).EncodePng();
  // Ten bytes with no picture data, so the size must come from the header alone: 96 and 48, low
  // byte first, give 1200 x 600. The case cut to 9 bytes lacks the last byte of the height and
  // measures 0 x 0.
  std::vector<uint8_t> gif_header = {'G', 'I', 'F', '8', '9', 'a', 96, 0, 48, 0};
  struct Case {
    std::string image;
    int32_t width, height;
  } cases[] = {
      {ImageOf("b2png", "d.png", png), 3750, 1250},
      {"(b2png (s2b \"\"))", 0, 0},
      {ImageOf("b2png", "cut.png", std::vector<uint8_t>(png.begin(), png.begin() + 20)), 0, 0},
      {ImageOf("b2png", "bmp.png", platform::Bitmap(2, 2).EncodeBmp()), 0, 0},
      {ImageOf("b2gif", "d.gif", gif_header), 1200, 600},
      {ImageOf("b2gif", "cut.gif", std::vector<uint8_t>(gif_header.begin(), gif_header.begin() + 9)), 0, 0},
      {ImageOf("b2bmp", "d.bmp", platform::Bitmap(96, 24).EncodeBmp()), 1200, 300},
      {ImageOf("b2jpg", "d.jpg", platform::Bitmap(48, 96).EncodeJpeg(90)), 600, 1200},
      {ImageOf("b2tga", "d.tga", png), 0, 0},
  };
  for (const Case& c : cases) {
    // An image that cannot be measured answers (0, 0) and does not stop the script. The wrapper
    // counts, not the content: PNG bytes wrapped as TGA measure nothing, nor do BMP bytes wrapped
    // as PNG.
    RV t = RunScript("getdimensions " + c.image);
    EXPECT_EQ(IntegerOf(ItemValue(t, 0)), c.width) << c.image;
    EXPECT_EQ(IntegerOf(ItemValue(t, 1)), c.height) << c.image;
  }
}

TEST_F(ImageBuiltins, ResizeAnswersTheSameFormatOrTheOperand) {
  platform::Bitmap picture(30, 10, kRed);
  struct Case {
    std::string image;
    int32_t type;
  } resized[] = {
      {ImageOf("b2png", "r.png", picture.EncodePng()), PNG_RV},
      {ImageOf("b2bmp", "r.bmp", picture.EncodeBmp()), BMP_RV},
      {ImageOf("b2jpg", "r.jpg", picture.EncodeJpeg(90)), JPEG_RV},
  };
  // The new size does not keep the 3 to 1 shape of the source, so width and height must each be
  // taken from their own operand.
  for (const Case& c : resized) {
    RV v = RunScript("resizeimage (" + c.image + ", 750, 1200)");  // 60 x 96 pixels
    ASSERT_EQ(v->type, c.type) << c.image;
    platform::Bitmap back = Decoded(v);
    EXPECT_EQ(back.width(), 60) << c.image;
    EXPECT_EQ(back.height(), 96) << c.image;
  }
  // GIF is not written, and an empty image is not resized: the operand comes back.
  for (std::string image : {ImageOf("b2gif", "r.gif", Magick(picture, "gif")), std::string("b2png (s2b \"\")")})
    EXPECT_TRUE(AnswersItsOperand("let t = (" + image + ", 10, 10) in (t, resizeimage t)")) << image;
  // A PNG that cannot be decoded answers why.
  EXPECT_NE(Text(RunScript("resizeimage (b2png (hex2b \"89504E47\"), 10, 10)"))
                .find(" line 1, resizeimage PNG error 27: PNG file is smaller than a PNG header"),
            std::string::npos);
  // A width of 0 stops the run with a logged error, whereas the PNG above that cannot be decoded
  // is answered as a text.
  EXPECT_NE(ErrorLogOfFailingScript("resizeimage (" + resized[0].image + ", 0, 10)").find("line 1, resizeimage StretchDIBits"),
            std::string::npos);
}

TEST_F(ImageBuiltins, MakeTransparentClearsExactlyTheColoursAtOrAboveTheGiven) {
  // The second pixel is white but for a red of 254, one below the given colour, and must stay
  // opaque: one channel short is enough to keep a pixel.
  platform::RgbaImage image{3, 2, {255, 255, 255, 255, 254, 255, 255, 255, 255, 255, 255, 255,
                                   0, 0, 0, 255, 255, 255, 255, 255, 10, 20, 30, 255}};
  std::string png = ImageOf("b2png", "t.png", platform::EncodePngRgba(image, true));
  platform::RgbaImage out;
  ASSERT_EQ(platform::DecodePngRgba(ImageBytes(RunScript("maketransparent (" + png + ", (255, 255, 255), 0)")), out).code,
            0u);
  std::vector<uint8_t> alphas;
  // Alpha is the fourth byte of each pixel, so the walk starts at 3. White pixels 0, 2 and 4
  // become 0 and the others keep 255.
  for (size_t i = 3; i < out.rgba.size(); i += 4) alphas.push_back(out.rgba[i]);
  EXPECT_EQ(alphas, (std::vector<uint8_t>{0, 255, 0, 255, 0, 255}));
  EXPECT_TRUE(AnswersItsOperand("let e = b2png (s2b \"\") in (e, maketransparent (e, (1, 2, 3), 0))"));
  // Unlike resizeimage, this builtin stops the run when the PNG cannot be decoded.
  EXPECT_NE(ErrorLogOfFailingScript("maketransparent (b2png (hex2b \"89504E47\"), (1, 2, 3), 0)").find("line 1, maketransparent PNG error 27: "),
            std::string::npos);
}

TEST_F(ImageBuiltins, NewBitmapsAreWhiteToTheirLastPixelAndSetPixelReachesEveryCorner) {
  struct Case {
    int32_t twids_wide, twids_high, width, height;
  } cases[] = {{63, 38, 5, 3}, {50, 50, 4, 4}};
  // 63 x 38 twids are 5.04 x 3.04 pixels, giving 5 x 3, and 50 x 50 are exactly 4 x 4. A row of 5
  // pixels has 15 bytes and one of padding; a row of 4 has 12 and none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::string make = "newbitmap (" + std::to_string(c.twids_wide) + ", " + std::to_string(c.twids_high) + ")";
    platform::Bitmap fresh = Decoded(RunScript(make));
    ASSERT_EQ(fresh.width(), c.width);
    ASSERT_EQ(fresh.height(), c.height);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) EXPECT_EQ(fresh.PixelAt(x, y), kWhite) << x << "," << y;
    // Corners in twids: pixel n of 13 twids each starts at n x 12.5, rounded to its nearest.
    std::string right = std::to_string((c.width - 1) * 25 / 2), top = std::to_string((c.height - 1) * 25 / 2);
    // For 5 x 3 the far corner is at (50, 25). For 4 x 4 it is 37.5 cut to 37, or 2.96 pixels,
    // which must round to pixel 3. The last two calls lie outside, -13 being about one pixel below
    // 0; they are black, so any trace of them would differ from the expected red and white.
    std::vector<uint8_t> set = Bytes(RunScript("let b = " + make + " in valof (setpixel (b, 0, 0, (255, 0, 0)); "
                                               "setpixel (b, " + right + ", 0, (255, 0, 0)); setpixel (b, 0, " + top +
                                               ", (255, 0, 0)); setpixel (b, " + right + ", " + top +
                                               ", (255, 0, 0)); setpixel (b, 9999, 0, (0, 0, 0)); "
                                               "setpixel (b, 0, -13, (0, 0, 0)); res b)"));
    platform::Bitmap painted = platform::Bitmap::DecodeBmp(set);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) {
        bool corner = (x == 0 || x == c.width - 1) && (y == 0 || y == c.height - 1);
        EXPECT_EQ(painted.PixelAt(x, y), corner ? kRed : kWhite) << x << "," << y;
      }
    // Row padding stays 0.
    size_t row = 4 * ((3 * static_cast<size_t>(c.width) + 3) / 4);
    // At width 5 this checks byte 15 of each 16-byte row; at width 4 there is no padding and the
    // inner loop does not run. The pixels start at 54, as 24-bit files have no colour table.
    for (int32_t y = 0; y < c.height; ++y)
      for (size_t pad = 3 * c.width; pad < row; ++pad) EXPECT_EQ(set[54 + row * y + pad], 0) << y;
  }
  // Other depths and damaged values are not changed.
  std::vector<uint8_t> eight = NumberedBmp(4, 4, 8);
  // setpixel reports nothing for a depth it does not write, so the unchanged bytes are the only
  // sign.
  EXPECT_EQ(Bytes(RunScript("let b = " + ImageOf("b2bmp", "8.bmp", eight) + " in valof (setpixel (b, 0, 0, (1, 2, 3)); res b)")),
            eight);
  EXPECT_NE(ErrorLogOfFailingScript("newbitmap (-100, 100)").find("line 1, newbitmap size out of range"), std::string::npos);
}

TEST_F(ImageBuiltins, ScaleValuesSetOrMultiplyTheWindowsImageScale) {
  // abscale sets (2, 3), scale 2 doubles both to (4, 6), and scale (0.5, 1.0) leaves (2, 6).
  RunScript("valof (abscale (2.0, 3.0); scale 2; scale (0.5, 1.0); res 0)");
  EXPECT_DOUBLE_EQ(window_->image_scale_x, 2.0);
  EXPECT_DOUBLE_EQ(window_->image_scale_y, 6.0);
  // One number sets both directions and replaces the (2, 6) from before: 8 pixels are 100 twids,
  // and 1.5 times that is 150. The bitmap stands as a statement of its own, which prints it.
  RunScript(std::string("valof (abscale 1.5; ") + ImageOf("b2bmp", "s.bmp", platform::Bitmap(8, 8).EncodeBmp()) +
            "; res 0)");
  EXPECT_NE(Dump(window_.get()).find("  image 0 0 150 150 "), std::string::npos) << Dump(window_.get());
}

TEST_F(ImageBuiltins, IconsFromIconFilesAndKindsOfFiles) {
  std::string ico = WriteFixture("i.ico", Magick(platform::Bitmap(32, 32, kRed), "ico"));
  // Three bytes of text under an icon file's name: the ending alone must not make it an icon.
  std::string text = WriteFixture("t.ico", {'n', 'o', 't'});
  struct Case {
    std::string script;
    // A last operand of 0 asks for the large icon, 32 pixels or 400 twids, and 1 for the small
    // one, 16 pixels or 200 twids. An ending of no known kind still gets an icon.
    const char* item;  // "" when the answer is the integer 0
  } cases[] = {
      {"loadicon (" + Quoted(ico) + ", 0, 0)", "  icon 0 0 400 400 flags=0x0 id=0 pixels=32x32\n"},
      {"loadicon (" + Quoted(ico) + ", 0, 1)", "  icon 0 0 200 200 flags=0x0 id=0 pixels=16x16\n"},
      {"getexticon (\"pdf\", 1)", "  icon 0 0 200 200 flags=0x0 id=0 pixels=16x16\n"},
      {"getexticon (\"nothing.at.all\", 0)", "  icon 0 0 400 400 flags=0x0 id=0 pixels=32x32\n"},
      {"loadicon (" + Quoted(ico) + ", 1, 0)", ""},
      {"loadicon (" + Quoted(text) + ", 0, 0)", ""},
      {"loadicon (" + Quoted(TestAppDataFolder() + "/missing.ico") + ", 0, 0)", ""},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty list, because the whole dump is compared and the item is
    // expected at 0 0.
    FreeDisplayList(window_.get());
    RV icon = RunScript(c.script);
    // An index past the file's single icon, a file that is no icon and a missing file all answer
    // the integer 0, so a script can test for it without being stopped.
    if (!*c.item) {
      ASSERT_EQ(icon->type, REF_RV) << c.script;
      EXPECT_EQ(IntegerOf(icon), 0) << c.script;
      continue;
    }
    ASSERT_EQ(icon->type, ICON_RV) << c.script;
    PrintValue(icon);
    EXPECT_EQ(Dump(window_.get()), "cell 0 0 9900 14025\n" + std::string(c.item)) << c.script;
  }
}

TEST_F(ImageBuiltins, PrintedImagesOfEveryReadableFormat) {
  // 8 x 4 pixels are 100 x 50 twids, the corner expected of each drawn item.
  platform::Bitmap picture(8, 4, kRed);
  struct Case {
    std::string image;
    const char* item;  // "" when nothing is drawn
  } cases[] = {
      {ImageOf("b2gif", "p.gif", Magick(picture, "gif")), "  image 0 0 100 50 flags=0x4000 id=0 pixels=8x4\n"},
      {ImageOf("b2jpg", "p.jpg", picture.EncodeJpeg(90)), "  image 0 0 100 50 flags=0x0 id=0 pixels=8x4\n"},
      {ImageOf("b2tif", "p.tif", Magick(picture, "tif")), "  image 0 0 100 50 flags=0x0 id=0 pixels=8x4\n"},
      {ImageOf("b2tga", "p.tga", Magick(picture, "tga")), ""},
      {ImageOf("b2pcx", "p.pcx", Magick(picture, "pcx")), ""},
      {ImageOf("b2jpg", "cut.jpg", std::vector<uint8_t>{0xFF, 0xD8, 0xFF}), ""},
  };
  for (const Case& c : cases) {
    FreeDisplayList(window_.get());
    RunScript("valof (" + c.image + "; res 0)");
    // When nothing is drawn there is not even a cell line: an image without a reader leaves the
    // list empty and the script runs on.
    std::string expected = *c.item ? "cell 0 0 9900 14025\n" + std::string(c.item) : "";
    EXPECT_EQ(Dump(window_.get()), expected) << c.image;
  }
}

TEST_F(ImageBuiltins, DrawingIntoASelectedBitmap) {
  RV drawn = RunScript("valof (select (newbitmap (2400, 1200)); brush (0, 0, 0); absco (0, 0); rect (1200, 600); "
                       "absco (1800, 0); \"x\"; res select 0)");
  ASSERT_EQ(drawn->type, BMP_RV);
  // While the bitmap is selected, neither the rectangle nor the text may reach the window's list.
  EXPECT_EQ(Dump(window_.get()), "");
  platform::Bitmap picture = Decoded(drawn);
  // 2400 x 1200 twids at 12.5 to the pixel.
  ASSERT_EQ(picture.width(), 192);
  ASSERT_EQ(picture.height(), 96);
  bool text_drawn = false;
  for (int32_t y = 0; y < 96; ++y)
    for (int32_t x = 0; x < 192; ++x) {
      // The rectangle of 1200 x 600 twids covers 96 x 48 pixels from the top left corner.
      bool in_rect = x < 96 && y < 48;
      // The text starts at 1800 twids, pixel 144. Left of it every pixel is known; from there on
      // the shapes depend on the font, so one pixel that is not white is enough.
      if (x < 144) ASSERT_EQ(picture.PixelAt(x, y), in_rect ? kBlack : kWhite) << x << "," << y;
      else text_drawn |= picture.PixelAt(x, y) != kWhite;
    }
  EXPECT_TRUE(text_drawn);
  // Back on the window, items are kept again; select 0 without a bitmap answers unit.
  EXPECT_EQ(RunScript("valof (rect (10, 10); res select 0)"), UnitValue);
  EXPECT_NE(Dump(window_.get()).find("  rect "), std::string::npos);
}

TEST_F(ImageBuiltins, SelectionsKeepTheBitmap) {
  // A tuple selected over the bitmap collects the text while shapes still go into the
  // bitmap; pshsel 0 draws on the window, and popsel puts the tuple and the bitmap back.
  RV result = RunScript("let t = () in valof (select (newbitmap (120, 120)); select t; \"words\"; brush (0, 0, 0); "
                        "rect (120, 120); pshsel 0; rect (12, 12); popsel 0; \"more\"; res (select 0, t))");
  // The first item is what select 0 gave back: the bitmap, even though the tuple was selected
  // after it.
  platform::Bitmap picture = Decoded(ItemValue(result, 0));
  EXPECT_EQ(picture.PixelAt(5, 5), kBlack);
  // The tuple holds "words" and "more"; the second was printed after popsel, so the tuple was
  // collecting again.
  EXPECT_EQ(AsTuple(ItemValue(result, 1))->order, 2);
  // Just the 12 x 12 rectangle drawn between pshsel and popsel reaches the window.
  EXPECT_EQ(Dump(window_.get()), "cell 0 0 9900 14025\n  rect 0 0 12 12 flags=0x0 id=0 pen=0,0x000000,0 brush=0x000000\n");
  // A bitmap read back while a selection that kept it is stacked is forgotten there too.
  RunScript("valof (select (newbitmap (120, 120)); pshsel 0; select 0; popsel 0; rect (24, 24); res 0)");
  // popsel must not bring back a bitmap that the script has already been given, so this rectangle
  // goes to the window.
  EXPECT_NE(Dump(window_.get()).find("  rect 0 0 24 24 "), std::string::npos) << Dump(window_.get());
  EXPECT_NE(ErrorLogOfFailingScript("select (b2bmp (s2b \"BM\"))").find("line 1, select of a damaged bitmap"), std::string::npos);
}

TEST_F(ImageBuiltins, OperandErrors) {
  // Each pair is a script and the message it must log. The empty images have the right type but no
  // content: resizeimage and rotate would return them unchanged, so these cases also show that the
  // other operands are checked before that shortcut.
  const char* cases[][2] = {
      {"b2png \"text\"", "b2xxx requires byte or file rv"},
      {"b2gif 1", "b2xxx requires byte or file rv"},
      {"image2byte (s2b \"x\")", "image2byte requires image rv"},
      {"getdimensions 1", "getdimensions requires an image rv"},
      {"bmp2jpg (b2png (s2b \"\"))", "bmp2jpg requires bmp rv"},
      {"jpg2bmp (b2bmp (s2b \"\"))", "jpg2bmp requires jpg rv"},
      {"png2bmp 1", "png2bmp requires png rv"},
      {"image2bmp \"x\"", "image2bmp requires image rv"},
      {"bmp2png (b2jpg (s2b \"\"))", "bmp2png requires bmp rv"},
      {"resizeimage (1, 2)", "resizeimage requires tuple of order 3"},
      {"resizeimage (1, 2, 3)", "resizeimage requires image as arg 1"},
      {"resizeimage (b2png (s2b \"\"), 2.0, 3)", "resizeimage ref width as arg 2"},
      {"resizeimage (b2png (s2b \"\"), 2, \"3\")", "resizeimage ref height as arg 3"},
      {"rotate 1", "rotate requires tuple of order 2"},
      {"rotate (1, 90)", "rotate requires image as arg 1"},
      {"rotate (b2bmp (s2b \"\"), 90.0)", "rotate requires ref degrees as arg 2"},
      {"maketransparent (1, 2)", "maketransparent requires tuple of order 3"},
      {"maketransparent (b2bmp (s2b \"\"), (1, 2, 3), 0)", "maketransparent requires png image as arg 1"},
      {"maketransparent (b2png (s2b \"\"), (1, 2), 0)", "maketransparent requires colour 3-tuple as 2nd arg"},
      {"maketransparent (b2png (s2b \"\"), (1, 2, 3), 0.5)", "maketransparent requires ref value as arg 3"},
      {"newbitmap 5", "newbitmap requires a 2-tuple"},
      {"setpixel (newbitmap (10, 10), 0, 0, (1, 2))", "setpixel - RGB order != 3"},
      {"setpixel (newbitmap (10, 10), 0, 0, (1, 2, \"3\"))", "setpixel - RGB values must be integers"},
      {"scale \"x\"", "scale requires num or ref rv"},
      {"scale 0", "scale rv to be greater than 0"},
      {"abscale -1", "scale rv to be greater than 0"},
      {"scale (1.0, 2.0, 3.0)", "scale/abscale require tuple of order 2"},
      {"scale (1, 2)", "scale/abscale require (num, num)"},
      {"getexticon \"pdf\"", "getexticon requires tuple of (string, ref)"},
      {"loadicon (\"a.ico\", 0)", "loadicon requires tuple of (string, ref, ref)"},
      {"loadicon (1, 0, 0)", "loadicon requires tuple of (string, ref, ref)"},
  };
  // The message is searched for anywhere in the log, together with its line number, which is 1 as
  // each script is a single line.
  for (const auto& c : cases) EXPECT_NE(ErrorLogOfFailingScript(c[0]).find(std::string("line 1, ") + c[1]), std::string::npos) << c[0];
}
