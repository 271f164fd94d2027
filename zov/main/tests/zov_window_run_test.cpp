// The zov program's main window seen from outside, as a user and the test kit see it: the
// items a script prints and their pixels, a window that is never shown when nothing is
// printed into it, and a real window on an X server that stays open after the script until
// it is closed and shows exactly the headless picture, with the caret over it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/tests/x_capture.h"
#include "platform/gdi/tests/x_server.h"
#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"
#include "zov/main/tests/run_window.h"
#include "zov/main/tests/x_map_watch.h"

namespace {

using platform::testing::ControlClient;
using platform::testing::ControlReply;
using platform::testing::TestProcess;

const bool private_desktop = platform::testing::UsePrivateDesktop();
// Each run below chooses its screen itself: headless runs say so, screen runs get DISPLAY.
const bool screen_chosen_per_run = unsetenv("TARVO_HEADLESS") == 0;

// What the script prints, at 96 dots per inch: "Hello" in an 8-point monospaced face is
// 5 x 6 pixels wide and 11 pixels high, 375 x 138 twids, at (1200, 1200); the hollow
// rectangle's box is exactly its size, as the pen is 0 wide.
constexpr char kHelloLine[] = "  text 1200 1200 1575 1338 flags=0x0 id=0 \"Hello\" font=\"Courier New\" 8 colour=0x000000";
constexpr char kRectanglePrefix[] = "  rect 1200 2400 3600 3600 flags=0x800 ";

class ZovWindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    ASSERT_TRUE(screen_chosen_per_run);
    dir_ = std::filesystem::temp_directory_path() /
           ("zov_window_run_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "data");
    gate_ = dir_ / "gate";
    ASSERT_EQ(mkfifo(gate_.c_str(), 0600), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Script(const std::string& text) {
    std::string path = dir_ / "script.zov";
    std::ofstream(path) << text;
    return path;
  }

  // Prints "Hello" and draws a rectangle, then waits at the gate.
  std::string HelloScript() {
    return Script("font (\"Courier New\", 8); absco (1200, 1200); \"Hello\"; absco (1200, 2400); brush nil; "
                  "rect (2400, 1200); (let gate = input \"" + gate_ + "\" in \"\")");
  }

  std::vector<std::string> Environment(const std::string& screen) {
    return {"XDG_DATA_HOME=" + (dir_ / "data").string(), screen};
  }

  // Runs the hello script headless, checks its display list and saves its picture.
  void RunHeadless(const std::string& png) {
    TestProcess run(Zov(), {HelloScript()}, Environment("TARVO_HEADLESS=1"));
    RunWindow window = FindMainWindow(run.pid());
    ASSERT_FALSE(window.hwnd.empty()) << run.ErrorText();
    ControlReply list = WaitForDisplayList(window, 3);
    ASSERT_TRUE(list.ok) << list.value;
    ASSERT_EQ(list.lines.size(), 3u);
    EXPECT_EQ(list.lines[0], "cell 0 0 9900 14025");
    EXPECT_EQ(list.lines[1], kHelloLine);
    EXPECT_EQ(list.lines[2].rfind(kRectanglePrefix, 0), 0u) << list.lines[2];
    // The first item showed the window; once the window thread is idle it has painted both.
    EXPECT_TRUE(FindMainWindow(run.pid()).visible);
    ASSERT_TRUE(window.control->Request("idle").ok);
    ASSERT_TRUE(window.control->Request("png " + window.hwnd + " " + png).ok);
    ASSERT_TRUE(OpenGate(gate_));
    // Without a screen the run ends with its script, and what the window got is on stdout.
    EXPECT_EQ(run.ReadLine().rfind("Hello", 0), 0u);
    EXPECT_EQ(WaitForExit(run), 0);
  }

  std::filesystem::path dir_;
  std::string gate_;
};

TEST_F(ZovWindowRun, PrintedTextAndRectangleAreItemsAtTheirTwidsAndPixels) {
  std::string png = dir_ / "headless.png";
  RunHeadless(png);
  platform::Bitmap picture = platform::Bitmap::Load(png);
  ASSERT_GT(picture.width(), 300);
  // In pixels the text box is [96, 126) x [96, 107); the rectangle's edges are the columns
  // 96 and 287 and the rows 192 and 287.
  auto in_text = [](int x, int y) { return x >= 96 && x < 126 && y >= 96 && y < 107; };
  auto on_edge = [](int x, int y) {
    bool rows = y >= 192 && y <= 287, columns = x >= 96 && x <= 287;
    return (rows && (x == 96 || x == 287)) || (columns && (y == 192 || y == 287));
  };
  int text_dark = 0, edge_light = 0, stray_dark = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      bool dark = picture.PixelAt(x, y) == 0;
      if (in_text(x, y)) text_dark += dark;
      else if (on_edge(x, y)) edge_light += !dark;
      else stray_dark += dark;
    }
  EXPECT_GT(text_dark, 20);
  EXPECT_EQ(edge_light, 0);
  EXPECT_EQ(stray_dark, 0);  // the hollow rectangle's inside and everything else stay white
}

TEST_F(ZovWindowRun, ScriptThatNeverPrintsIntoItsWindowNeverShowsIt) {
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  XMapWatch watch(server.display());
  ASSERT_TRUE(watch.listening());
  std::string file = dir_ / "out.txt";
  TestProcess run(Zov(), {Script("select (output \"" + file + "\"); \"into the file\"")},
                  Environment("DISPLAY=" + server.display()));
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
  watch.Collect();
  EXPECT_GE(watch.created(), 1);  // the window was made ...
  EXPECT_EQ(watch.mapped(), 0);   // ... and never shown
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("into the file", 0), 0u) << text;
}

TEST_F(ZovWindowRun, OnAScreenThePrintedWindowOutlivesTheScriptAndMatchesTheHeadlessPicture) {
  std::string headless_png = dir_ / "headless.png";
  RunHeadless(headless_png);
  platform::Bitmap expected = platform::Bitmap::Load(headless_png);

  PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  XMapWatch watch(server.display());
  ASSERT_TRUE(watch.listening());
  TestProcess run(Zov(), {HelloScript()}, Environment("DISPLAY=" + server.display()));
  RunWindow window = FindMainWindow(run.pid());
  ASSERT_FALSE(window.hwnd.empty()) << run.ErrorText();
  ASSERT_EQ(WaitForDisplayList(window, 3).lines.size(), 3u);
  ASSERT_TRUE(OpenGate(gate_));
  // The script has ended; the window it printed into stays, shown, for its user.
  RunWindow completed = WaitUntilCompleted(run.pid());
  ASSERT_NE(completed.title.find(" Completed at "), std::string::npos) << completed.title;
  EXPECT_TRUE(completed.visible);
  ASSERT_TRUE(window.control->Request("idle").ok);
  EXPECT_TRUE(StillRunning(run.pid()));
  watch.Collect();
  EXPECT_GE(watch.mapped(), 1);

  // The window took the focus when it was shown: the screen shows the caret, inverting what
  // is under it; the picture has no caret.
  ControlReply caret = window.control->Request("caret " + window.hwnd);
  int caret_x = 0, caret_y = 0, caret_width = 0, caret_height = 0, shown = 0;
  ASSERT_EQ(std::sscanf(caret.value.c_str(), "%d %d %d %d %d", &caret_x, &caret_y, &caret_width, &caret_height,
                        &shown), 5) << caret.value;
  EXPECT_EQ(caret_width, 2);
  EXPECT_EQ(shown, 1);

  // With no window manager the window sits at the top left of the screen, its client area
  // below its menu bar.
  constexpr int kWidth = 640, kHeight = 480, kMenuBar = 20;
  ASSERT_GE(expected.width(), kWidth);
  std::vector<uint32_t> shot = CaptureScreen(server.display(), kWidth, kHeight);
  ASSERT_EQ(shot.size(), static_cast<size_t>(kWidth * kHeight));
  int differences = 0, inverted = 0, dark = 0;
  for (int y = 0; y < kHeight - kMenuBar; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t p = shot[(y + kMenuBar) * kWidth + x];
      platform::Colour c = platform::MakeColour((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      bool under_caret = x >= caret_x && x < caret_x + caret_width && y >= caret_y && y < caret_y + caret_height;
      if (under_caret) inverted += c == (expected.PixelAt(x, y) ^ 0xFFFFFFu);
      else differences += c != expected.PixelAt(x, y);
      dark += c == 0;
    }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(inverted, caret_width * caret_height);
  EXPECT_GT(dark, 400);  // the text and the rectangle's edges are on the screen

  // WM_CLOSE. The process may end before it answers, so its exit is what tells.
  window.control->Request("post " + window.hwnd + " 16 0 0");
  EXPECT_EQ(WaitForExit(run), 0);
}

}  // namespace
