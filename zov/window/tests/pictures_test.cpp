// The bitmap cache and the picture items (bitmaps, pixel images, icons): what they load,
// the rectangles they take, what the dump shows and the pixels they paint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "common/drawing/bitmap_cache.h"
#include "zov/window/display_list.h"
#include "zov/window/paint.h"
#include "window_fixture.h"

namespace {

constexpr platform::Colour kWhite = 0xFFFFFF;
constexpr platform::Colour kRed = 0x0000FF;
constexpr platform::Colour kBlue = 0xFF0000;
constexpr platform::Colour kGreen = 0x00FF00;

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zov_pictures_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A BMP of the size: the left half blue, the right half white.
  std::string HalfBlueBmp(const std::string& name, int32_t width, int32_t height) {
    platform::Bitmap b(width, height, kWhite);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width / 2; ++x) b.SetPixel(x, y, kBlue);
    std::string path = dir_ / name;
    EXPECT_TRUE(b.SaveBmp(path));
    return path;
  }

  std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
};

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TEST_F(Pictures, CacheKeepsOneEntryPerName) {
  std::string path = HalfBlueBmp("same.bmp", 4, 2);
  BitmapEntry* first = LoadBitmapCached(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LoadBitmapCached(path), first);
  // Another spelling of the same file is another name, so another entry.
  BitmapEntry* other = LoadBitmapCached((dir_ / "." / "same.bmp").string());
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
}

TEST_F(Pictures, CacheRefusesWhatItCannotLoadAndDoesNotRememberIt) {
  std::vector<uint8_t> good = ReadBytes(HalfBlueBmp("good.bmp", 8, 8));
  std::vector<uint8_t> not_bm = good;
  not_bm[0] = 'X';
  std::vector<uint8_t> core = good;
  PutU32(core, 14, 12);
  std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
  std::vector<uint8_t> header_only(good.begin(), good.begin() + 30);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t error;
  } cases[] = {
      {"not_bm.bmp", not_bm, platform::kErrorInvalidData},
      {"core.bmp", core, platform::kErrorInvalidData},
      {"truncated.bmp", truncated, platform::kErrorInvalidData},
      {"header_only.bmp", header_only, platform::kErrorInvalidData},
  };
  for (const Case& c : cases) {
    std::string path = WriteBytes(c.name, c.bytes);
    EXPECT_EQ(LoadBitmapCached(path), nullptr) << c.name;
    EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(c.error)) << c.name;
    // Not remembered: once the file is whole, the same name loads.
    WriteBytes(c.name, good);
    EXPECT_NE(LoadBitmapCached(path), nullptr) << c.name;
  }
  EXPECT_EQ(LoadBitmapCached((dir_ / "missing.bmp").string()), nullptr);
  EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(platform::kErrorFileNotFound));
  // A file too large to read whole is refused; closing it must not clear why.
  std::string huge = WriteBytes("huge.bmp", good);
  std::filesystem::resize_file(huge, (uintmax_t{1} << 30) + 1);
  EXPECT_EQ(LoadBitmapCached(huge), nullptr);
  EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(platform::kErrorNotEnoughMemory));
}

TEST_F(Pictures, RequestedSizesAreCompletedFromTheImage) {
  BitmapEntry* e = LoadBitmapCached(HalfBlueBmp("wide.bmp", 400, 200));
  ASSERT_NE(e, nullptr);
  struct Case {
    int32_t width, height, want_width, want_height;
  } cases[] = {
      {0, 0, 400, 200}, {0, 600, 1200, 600}, {300, 0, 300, 150}, {50, 70, 50, 70},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BitmapWidth(e, c.width, c.height), c.want_width) << c.width << "x" << c.height;
    EXPECT_EQ(BitmapHeight(e, c.width, c.height), c.want_height) << c.width << "x" << c.height;
  }
  EXPECT_EQ(BitmapWidth(nullptr, 10, 10), 1200);
  EXPECT_EQ(BitmapHeight(nullptr, 10, 10), 1200);
}

TEST_F(Pictures, DrawBitmapAndsTheImageOntoTheDevice) {
  BitmapEntry* e = LoadBitmapCached(HalfBlueBmp("and.bmp", 4, 2));
  ASSERT_NE(e, nullptr);
  platform::Bitmap target(40, 20, kRed | kGreen);
  platform::DeviceContext dc(target);
  // Height 0: the 4 x 2 image keeps its shape at width 20, so 20 x 10.
  DrawBitmap(e, dc, 0, 0, 20, 0);
  DrawBitmap(nullptr, dc, 0, 0, 40, 20);
  EXPECT_EQ(target.PixelAt(2, 2), 0u);                 // blue AND yellow
  EXPECT_EQ(target.PixelAt(15, 2), kRed | kGreen);     // white AND yellow
  EXPECT_EQ(target.PixelAt(2, 12), kRed | kGreen);     // below the drawn height
  EXPECT_EQ(target.PixelAt(25, 2), kRed | kGreen);     // beyond the drawn width
}

TEST_F(Pictures, BitmapItemTakesItsSizeAndOnlyLayerAndMouseId) {
  std::string path = HalfBlueBmp("item.bmp", 40, 20);
  auto w = TestWindow(400, 300);
  w->current_x = 1200;
  w->current_y = 1200;
  w->flags |= 1;  // layer 1
  w->flags2 |= kWf2Clickable | kWf2Excluded;
  w->mouse_id = 3;
  w->capture_id = 9;  // bitmaps keep the window's mouse id
  AddBitmapItem(w.get(), path, 2400, 0);
  EXPECT_EQ(w->current_x, 1200);  // a bitmap leaves the output position alone
  w->current_x = 1200;
  w->current_y = 3600;
  AddBitmapItem(w.get(), (dir_ / "absent.bmp").string(), 0, 0);

  std::string dump = DumpDisplayList(w.get());
  EXPECT_NE(dump.find("  bitmap 1200 1200 3600 2400 flags=0x1 id=3 file=\"" + path + "\"\n"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("  text 1200 3600 "), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"File Not Found: " + (dir_ / "absent.bmp").string() + "\""), std::string::npos) << dump;

  PaintPending(w.get());
  platform::Bitmap picture = w->surface->Snapshot();
  // 1200..3600 x 1200..2400 twids is 96..288 x 96..192 pixels: blue on the left half.
  EXPECT_EQ(picture.PixelAt(100, 100), kBlue);
  EXPECT_EQ(picture.PixelAt(180, 180), kBlue);
  EXPECT_EQ(picture.PixelAt(200, 100), kWhite);
  EXPECT_EQ(picture.PixelAt(94, 100), kWhite);
  EXPECT_EQ(picture.PixelAt(100, 194), kWhite);
}

TEST_F(Pictures, ImageItemsKeyOutTheirTransparentColour) {
  platform::Bitmap pixels(10, 10, kGreen);
  for (int32_t x = 0; x < 10; ++x) pixels.SetPixel(x, 0, kRed);
  auto w = TestWindow(400, 300);
  w->background = kBlue;
  w->current_x = 1200;
  w->current_y = 1200;
  w->image_scale_x = 2.0;
  AddImageItem(w.get(), pixels.Copy(), true, kGreen, ImageSource::kPictureLibrary);
  // The window's transparent colour replaces the caller's key.
  w->flags |= kWfTransparentImages;
  w->transparent_colour = kRed;
  w->current_x = 3600;
  AddImageItem(w.get(), pixels.Copy(), false, kWhite, ImageSource::kPictureLibrary);

  EXPECT_EQ(w->cells->blend, 1);
  std::string dump = DumpDisplayList(w.get());
  EXPECT_NE(dump.find("  image 1200 1200 1450 1325 flags=0x0 id=0 pixels=10x10 key=0x00ff00\n"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("  image 3600 1200 3850 1325 flags=0x0 id=0 pixels=10x10 key=0x0000ff\n"), std::string::npos)
      << dump;

  InvalidateTwidRect(w.get(), {0, 0, 9600, 7200}, true);
  PaintPending(w.get());
  platform::Bitmap picture = w->surface->Snapshot();
  EXPECT_EQ(picture.PixelAt(100, 96), kRed);    // first image: its red row stays
  EXPECT_EQ(picture.PixelAt(100, 100), kBlue);  // its green is keyed out
  EXPECT_EQ(picture.PixelAt(290, 96), kBlue);   // second image: red keyed out
  EXPECT_EQ(picture.PixelAt(290, 100), kGreen);
}

TEST_F(Pictures, OpaqueImagesAndIconsAreCopied) {
  auto w = TestWindow(400, 300);
  w->background = kBlue;
  w->current_x = 0;
  w->current_y = 0;
  AddImageItem(w.get(), platform::Bitmap(10, 10, kWhite), false, kWhite, ImageSource::kPictureLibrary);

  // An icon: a green square whose right half is see-through.
  platform::Bitmap icon(16, 16, 0, true);
  cairo_t* cr = cairo_create(icon.surface());
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_destroy(cr);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 8; ++x) icon.SetPixel(x, y, kGreen);
  w->current_x = 2400;
  AddIconItem(w.get(), icon);
  std::string dump = DumpDisplayList(w.get());
  EXPECT_NE(dump.find("  icon 2400 0 2600 200 flags=0x0 id=0 pixels=16x16\n"), std::string::npos) << dump;

  InvalidateTwidRect(w.get(), {0, 0, 9600, 7200}, true);
  PaintPending(w.get());
  platform::Bitmap picture = w->surface->Snapshot();
  EXPECT_EQ(picture.PixelAt(5, 5), kWhite);     // copied whole, white included
  EXPECT_EQ(picture.PixelAt(195, 5), kGreen);   // the icon's opaque half
  EXPECT_EQ(picture.PixelAt(205, 5), kBlue);    // its see-through half
  RemoveItemsInRect(w.get(), {0, 0, 9600, 7200});
  EXPECT_EQ(w->cells->items, nullptr);
}
