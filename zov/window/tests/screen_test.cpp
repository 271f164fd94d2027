// Under a private X server a window shows exactly the picture that the same drawing gives
// headless.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/tests/x_capture.h"
#include "platform/gdi/tests/x_server.h"
#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"

namespace {

// UsePrivateDesktop runs while globals are initialised, so it has run before a test body starts.
// The test asserts the stored result.
const bool private_desktop = platform::testing::UsePrivateDesktop();

}  // namespace

TEST(Screen, WindowOnTheDisplayMatchesTheHeadlessPicture) {
  ASSERT_TRUE(private_desktop);
  // The process id keeps test processes running at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("zov_screen_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string headless_png = dir / "headless.png", screen_png = dir / "screen.png";
  {
    platform::testing::TestProcess headless("show_window", {headless_png});
    EXPECT_EQ(headless.ReadLine(), "ready headless");
    // The test kit reads the window's display list and saves its picture.
    platform::testing::ControlClient control(headless.pid());
    platform::testing::ControlReply windows = control.Request("windows");
    ASSERT_TRUE(windows.ok);
    ASSERT_EQ(windows.lines.size(), 1u);
    // The handle is the part of the line before the first tab. Without a tab, find gives npos and
    // substr keeps the whole line.
    std::string hwnd = windows.lines[0].substr(0, windows.lines[0].find('\t'));
    platform::testing::ControlReply list = control.Request("displaylist " + hwnd);
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.lines.size(), 3u);
    EXPECT_EQ(list.lines[0], "cell 0 0 9900 14025");
    // rfind with position 0 is a prefix test, so whatever follows the font size may vary.
    EXPECT_EQ(list.lines[1].rfind("  text 600 600 975 738 flags=0x0 id=0 \"Hello\" font=\"Courier New\" 8", 0), 0u)
        << list.lines[1];
    // The rectangle is larger than the item drawn at 600, 1200 with size 2400 by 900, because half
    // of the 26-twid pen lies outside each edge: 600 - 13 = 587, and 600 + 2400 + 13 = 3013.
    EXPECT_EQ(list.lines[2].rfind("  rect 587 1187 3013 2113 ", 0), 0u) << list.lines[2];
    std::string kit_png = dir / "kit.png";
    EXPECT_TRUE(control.Request("png " + hwnd + " " + kit_png).ok);
    headless.CloseInput();
    EXPECT_EQ(headless.Wait(), 0);
    platform::Bitmap saved = platform::Bitmap::Load(headless_png), kit = platform::Bitmap::Load(kit_png);
    ASSERT_EQ(kit.width(), saved.width());
    EXPECT_EQ(kit.PixelAt(100, 100), saved.PixelAt(100, 100));
  }
  PrivateXServer server;
  if (server.display().empty()) GTEST_SKIP() << "no X server available";
  platform::testing::TestProcess shown("show_window", {screen_png, "screen"}, {"DISPLAY=" + server.display()});
  ASSERT_EQ(shown.ReadLine(), "ready screen");
  // The capture has to come before CloseInput, because the program closes its window when its
  // input ends. The 3600 by 2400 twid window is 288 by 192 pixels at 96 dots an inch.
  std::vector<uint32_t> shot = CaptureScreen(server.display(), 288, 192);
  shown.CloseInput();
  EXPECT_EQ(shown.Wait(), 0);

  platform::Bitmap expected = platform::Bitmap::Load(headless_png);
  ASSERT_EQ(expected.width(), 288);
  // The loop below indexes shot without a check, so a short capture must stop the test here.
  ASSERT_EQ(shot.size(), 288u * 192u);
  int differences = 0, dark = 0;
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 288; ++x) {
      uint32_t p = shot[y * 288 + x];
      // A captured pixel holds red in bits 16 to 23, green in 8 to 15 and blue in the low byte. It
      // is repacked so that it can be compared with the bitmap's colour value.
      platform::Colour c = platform::MakeColour((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      differences += c != expected.PixelAt(x, y);
      dark += c == 0;
    }
  EXPECT_EQ(differences, 0);
  // Two blank pictures would also have no differences, so the count of black pixels shows that
  // something was drawn.
  EXPECT_GT(dark, 20);  // the text is there
  std::filesystem::remove_all(dir);
}
