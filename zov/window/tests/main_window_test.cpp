// A script's run with its main window: a script that draws nothing ends without showing the
// window; one that draws keeps the window, with its items, until it is closed through the
// control socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/gdi/bitmap.h"
#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    dir_ = std::filesystem::temp_directory_path() /
           ("zov_main_window_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Script(const std::string& text) {
    std::string path = dir_ / "script.zov";
    std::ofstream(path) << text;
    return path;
  }

  std::filesystem::path dir_;
};

}  // namespace

TEST_F(MainWindow, ScriptThatDrawsNothingEndsWithoutShowingTheWindow) {
  platform::testing::TestProcess run("run_in_window", {Script("\"\"")});
  EXPECT_EQ(run.ReadLine().rfind("window ", 0), 0u);
  EXPECT_EQ(run.ReadLine(), "never shown");
  EXPECT_EQ(run.Wait(), 0);
}

TEST_F(MainWindow, ScriptThatDrawsKeepsItsWindowUntilClosed) {
  platform::testing::TestProcess run(
      "run_in_window",
      {Script("valof (font (\"Courier New\", 8); absco (1200, 1200); \"Hello\"; absco (1200, 2400); "
              "rect (2400, 1200); res \"\")")});
  std::string first = run.ReadLine();
  ASSERT_EQ(first.rfind("window ", 0), 0u);
  std::string hwnd = first.substr(7);
  platform::testing::ControlClient control(run.pid());
  ASSERT_TRUE(control.connected());
  // The run has ended its script but keeps the window open. A loaded machine (sanitizers,
  // parallel tests) may take seconds before the script's items are in.
  platform::testing::ControlReply list;
  for (int i = 0; i < 3000; ++i) {
    EXPECT_TRUE(control.Request("idle").ok);
    list = control.Request("displaylist " + hwnd);
    if (list.lines.size() == 3) break;
    usleep(10000);
  }
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.lines.size(), 3u);
  EXPECT_EQ(list.lines[1].rfind("  text 1200 1200 1575 1338 flags=0x0 id=0 \"Hello\" font=\"Courier New\" 8", 0), 0u)
      << list.lines[1];
  EXPECT_EQ(list.lines[2].rfind("  rect 1200 2400 3600 3600 ", 0), 0u) << list.lines[2];

  // Every item is in the list: once the window thread is idle, it has painted them all.
  ASSERT_TRUE(control.Request("idle").ok);
  std::string png = dir_ / "window.png";
  ASSERT_TRUE(control.Request("png " + hwnd + " " + png).ok);
  platform::Bitmap picture = platform::Bitmap::Load(png);
  int dark = 0;
  for (int y = 96; y < 107; ++y)
    for (int x = 96; x < 126; ++x) dark += picture.PixelAt(x, y) == 0;
  EXPECT_GT(dark, 20);                           // the text
  EXPECT_EQ(picture.PixelAt(96, 240), 0u);       // the rectangle's left edge
  EXPECT_EQ(picture.PixelAt(300, 240), 0xFFFFFFu);  // beyond it

  // WM_CLOSE. The process may end before it answers, so its exit is what tells.
  control.Request("post " + hwnd + " 16 0 0");
  EXPECT_EQ(run.ReadLine(), "shown");
  EXPECT_EQ(run.Wait(), 0);
}
