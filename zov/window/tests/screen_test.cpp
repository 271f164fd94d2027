// Under a private X server a window shows exactly the picture that the same drawing gives
// headless.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/tests/x_capture.h"
#include "platform/gdi/tests/x_server.h"
#include "platform/testing/test_process.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

}  // namespace

TEST(Screen, WindowOnTheDisplayMatchesTheHeadlessPicture) {
  ASSERT_TRUE(private_desktop);
  auto dir = std::filesystem::temp_directory_path() / ("zov_screen_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string headless_png = dir / "headless.png", screen_png = dir / "screen.png";
  {
    platform::testing::TestProcess headless("show_window", {headless_png});
    EXPECT_EQ(headless.ReadLine(), "ready headless");
    headless.CloseInput();
    EXPECT_EQ(headless.Wait(), 0);
  }
  PrivateXServer server;
  if (server.display().empty()) GTEST_SKIP() << "no X server available";
  platform::testing::TestProcess shown("show_window", {screen_png, "screen"}, {"DISPLAY=" + server.display()});
  ASSERT_EQ(shown.ReadLine(), "ready screen");
  std::vector<uint32_t> shot = CaptureScreen(server.display(), 288, 192);
  shown.CloseInput();
  EXPECT_EQ(shown.Wait(), 0);

  platform::Bitmap expected = platform::Bitmap::Load(headless_png);
  ASSERT_EQ(expected.width(), 288);
  ASSERT_EQ(shot.size(), 288u * 192u);
  int differences = 0, dark = 0;
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 288; ++x) {
      uint32_t p = shot[y * 288 + x];
      platform::Colour c = platform::MakeColour((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      differences += c != expected.PixelAt(x, y);
      dark += c == 0;
    }
  EXPECT_EQ(differences, 0);
  EXPECT_GT(dark, 20);  // the text is there
  std::filesystem::remove_all(dir);
}
