// A script run by the real zov, headless, prints a bitmap into its window: the window's
// display list names the file at the twids asked for, and its saved picture shows the
// image's pixels there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/gdi/bitmap.h"
#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

constexpr platform::Colour kWhite = 0xFFFFFF;
constexpr platform::Colour kBlue = 0xFF0000;

// The first window of a process whose class is the interpreter window's.
std::string InterpreterWindow(platform::testing::ControlClient& control) {
  for (const std::string& line : control.Request("windows").lines) {
    std::istringstream fields(line);
    std::string hwnd, parent, window_class;
    std::getline(fields, hwnd, '\t');
    std::getline(fields, parent, '\t');
    std::getline(fields, window_class, '\t');
    if (window_class == "oWindow") return hwnd;
  }
  return "";
}

}  // namespace

TEST(ZovPictures, PrintedBitmapShowsInTheWindow) {
  ASSERT_TRUE(private_desktop);
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zov_pictures_run_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  platform::Bitmap image(40, 20, kWhite);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) image.SetPixel(x, y, kBlue);
  std::string bmp = dir / "pic.bmp";
  ASSERT_TRUE(image.SaveBmp(bmp));
  std::string go = dir / "go";
  std::string script = dir / "pic.zov";
  // The script waits for the test to have looked before it ends (and its window with it).
  std::ofstream(script) << "let n = 0 in valof (absco (1200, 1200); bitmap (\"" << bmp << "\", 2400, 0); "
                        << "while fileattributes \"" << go << "\" = -1 do n := 0; res \"\")";

  platform::testing::TestProcess run(std::string(std::getenv("TARVO_BIN")) + "/zov", {script}, {"TARVO_HEADLESS=1"});
  // The control socket is served once the run has started.
  std::unique_ptr<platform::testing::ControlClient> connection;
  for (int i = 0; i < 3000; ++i) {
    connection = std::make_unique<platform::testing::ControlClient>(run.pid());
    if (connection->connected()) break;
    usleep(10000);
  }
  ASSERT_TRUE(connection->connected());
  platform::testing::ControlClient& control = *connection;
  std::string hwnd;
  platform::testing::ControlReply list;
  for (int i = 0; i < 3000; ++i) {
    if (hwnd.empty()) hwnd = InterpreterWindow(control);
    if (!hwnd.empty()) {
      list = control.Request("displaylist " + hwnd);
      if (list.lines.size() == 2) break;
    }
    usleep(10000);
  }
  ASSERT_EQ(list.lines.size(), 2u);
  EXPECT_EQ(list.lines[1], "  bitmap 1200 1200 3600 2400 flags=0x0 id=0 file=\"" + bmp + "\"");

  ASSERT_TRUE(control.Request("idle").ok);
  std::string png = dir / "window.png";
  ASSERT_TRUE(control.Request("png " + hwnd + " " + png).ok);
  platform::Bitmap picture = platform::Bitmap::Load(png);
  // 1200..3600 x 1200..2400 twids are pixels 96..288 x 96..192; the left half is blue.
  EXPECT_EQ(picture.PixelAt(96, 96), kBlue);
  EXPECT_EQ(picture.PixelAt(191, 191), kBlue);
  EXPECT_EQ(picture.PixelAt(193, 150), kWhite);
  EXPECT_EQ(picture.PixelAt(95, 150), kWhite);
  EXPECT_EQ(picture.PixelAt(150, 192), kWhite);

  std::ofstream(go) << "go";
  EXPECT_EQ(run.Wait(), 0);
  std::filesystem::remove_all(dir);
}
