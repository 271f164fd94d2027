// The background graphic in real zov runs, worked through the test kit: dragging a handle
// reshapes the rectangle built on its point, on screen and in the script's own tuple, and the
// handles' hover highlight comes and goes in exclusive-or.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/testing/test_process.h"
#include "zov/main/tests/run_window.h"
#include "zov/main/tests/run_zov.h"

namespace {

using platform::testing::TestProcess;

const bool private_desktop = platform::testing::UsePrivateDesktop();

constexpr platform::Colour kWhite = 0xFFFFFF;
constexpr platform::Colour kGreen = 0x007F00;

class ZovGraphicRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    gate_ = sandbox_.folder() + "/gate";
    ASSERT_EQ(mkfifo(gate_.c_str(), 0600), 0);
  }

  // A script that sets the graphic, shows the window with a dot far from it (which paints
  // the graphic too), waits at the gate and answers `result`.
  std::string Script(const std::string& bindings, const std::string& graphic, const std::string& result) {
    return sandbox_.WriteScript("graphic.zov", bindings + " valof (graphic " + graphic +
                                                   "; absco (9000, 6000); \".\"; (let g = input \"" + gate_ +
                                                   "\" in \"\"); res " + result + ")");
  }
  platform::Bitmap Picture(RunWindow& window, const std::string& name) {
    return SavedPicture(window, sandbox_.folder() + "/" + name + ".png");
  }
  // Test kit requests about the window, given without its handle ("move 96 96").
  void Steps(RunWindow& window, const std::vector<std::string>& steps) {
    for (const std::string& step : steps) {
      size_t space = step.find(' ');
      Ask(window, step.substr(0, space) + " " + window.hwnd + step.substr(space));
    }
  }

  ZovSandbox sandbox_;
  std::string gate_;
};

}  // namespace

// The graphic is made in the call and held by the window alone while every allocation
// collects. P comes from arithmetic, so its integers start as shared results.
TEST_F(ZovGraphicRun, DraggingAHandleMovesTheCornerOnScreenAndInTheScriptsTuple) {
  TestProcess run(Zov(), {Script("let P = (1200 + 0, 1200 + 0) in", "((1, P), (4, P, (2400, 2400)))", "P")},
                  {"TARVO_HEADLESS=1", "ZOV_COLLECT_EVERY_ALLOCATION=1"});
  RunWindow window = Started(run, 2);
  platform::Bitmap before = Picture(window, "before");
  EXPECT_EQ(before.PixelAt(96, 150), kGreen);  // the rectangle's left edge
  EXPECT_EQ(before.PixelAt(60, 150), kWhite);
  Steps(window, {"move 96 96", "press left 96 96", "move 97 97", "move 60 50", "release left 60 50", "move 300 300"});
  platform::Bitmap after = Picture(window, "after");
  EXPECT_EQ(after.PixelAt(60, 150), kGreen);
  EXPECT_EQ(after.PixelAt(96, 150), kWhite);
  EXPECT_EQ(after.PixelAt(150, 50), kGreen);  // the top edge, moved up
  ASSERT_TRUE(OpenGate(gate_));
  EXPECT_EQ(Result(run, "(750"), "(750, 625)");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST_F(ZovGraphicRun, TheHighlightGoesWhenThePointerMovesStraightOntoAnotherHandle) {
  // Two handles side by side: 92..100 and 100..108 pixels across.
  TestProcess run(Zov(), {Script("", "((1, (1200, 1200)), (1, (1300, 1200)))", "0")}, {"TARVO_HEADLESS=1"});
  RunWindow window = Started(run, 2);
  platform::Bitmap plain = Picture(window, "plain");
  Steps(window, {"move 96 96"});
  platform::Bitmap first = Picture(window, "first");
  EXPECT_NE(first.PixelAt(96, 96), kWhite);
  EXPECT_EQ(first.PixelAt(104, 96), kWhite);
  Steps(window, {"move 104 96"});
  EXPECT_TRUE(SamePixels(plain, Picture(window, "second")));
  Steps(window, {"move 300 300"});
  EXPECT_TRUE(SamePixels(plain, Picture(window, "gone")));
  ASSERT_TRUE(OpenGate(gate_));
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}
