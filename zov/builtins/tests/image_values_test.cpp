// Image values printed into a window: PNG and BMP bytes become pixel-image items; a PNG
// that cannot be decoded stops the run; formats without a reader add nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/printer.h"
#include "zov/builtins/tests/headless_window_fixture.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/window/display_list.h"
#include "zov/window/windows.h"

namespace {

using ImageValues = HeadlessOutputWindowTest;

// Builds a plain byte value and changes its type afterwards. Nothing checks the bytes against the
// type, which lets the tests make damaged images.
RV ImageValue(int32_t type, const std::vector<uint8_t>& bytes) {
  RV v = MakeByte(bytes.data(), static_cast<int32_t>(bytes.size()));
  v->type = type;
  return v;
}

std::vector<uint8_t> PngBytes(int32_t width, int32_t height) {
  std::string path = TestAppDataFolder() + "/image.png";
  EXPECT_TRUE(platform::Bitmap(width, height, 0x0000FF).SavePng(path));
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(ImageValues, PngAndBmpBytesBecomePixelImages) {
  // The print position is set by hand, so the item's corner must come from it.
  window_->current_x = 1200;
  window_->current_y = 1200;
  PrintValue(ImageValue(PNG_RV, PngBytes(8, 4)));
  // Only x is set again: the second image is expected at 1200 from the top too, so printing the
  // first must leave y alone.
  window_->current_x = 2400;
  PrintValue(ImageValue(BMP_RV, platform::Bitmap(4, 8, 0xFF0000).EncodeBmp()));
  // Bytes no reader here takes add nothing.
  PrintValue(ImageValue(JPEG_RV, {0xFF, 0xD8, 0xFF}));
  // A BMP cut short is skipped silently, while a PNG that cannot be decoded ends the run.
  PrintValue(ImageValue(BMP_RV, {'B', 'M', 0}));
  std::string dump = DumpDisplayList(window_.get());
  // The far corners add 12.5 twids a pixel: 8 x 4 at (1200, 1200) ends at (1300, 1250).
  EXPECT_EQ(dump,
            "cell 0 0 9900 14025\n"
            "  image 1200 1200 1300 1250 flags=0x2000 id=0 pixels=8x4\n"
            "  image 2400 1200 2450 1300 flags=0x0 id=0 pixels=4x8\n");
}

TEST_F(ImageValues, UndecodablePngStopsTheRun) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {{0x89, 'P', 'N', 'G'}, "PNG error 27: PNG file is smaller than a PNG header"},
      {std::vector<uint8_t>(40, 'x'), "PNG error 28: incorrect PNG signature, it's no PNG or corrupted"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    // The print runs in a child process that must exit with 1. The empty pattern accepts any error
    // output; the message is looked for in the log file instead.
    EXPECT_EXIT(PrintValue(ImageValue(PNG_RV, bytes)), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(ReadErrorLog().find(c.message), std::string::npos) << c.message;
  }
  std::vector<uint8_t> cut = PngBytes(8, 4);
  // Takes off the 12-byte end chunk and 8 bytes before it. Signature and header stay whole, so the
  // failure comes later in the decoding.
  cut.resize(cut.size() - 20);
  EXPECT_EXIT(PrintValue(ImageValue(PNG_RV, cut)), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(ReadErrorLog().find("PNG error 1: "), std::string::npos);
}
