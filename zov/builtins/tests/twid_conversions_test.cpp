// Twid and pixel conversions at the current output window's resolution and zoom, and
// getwsize's choice of window, run from compiled scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "zov/builtins/twid_conversions.h"
#include "zov/core/compile.h"
#include "zov/core/eval.h"
#include "zov/core/heap.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/window/display_list.h"
#include "zov/window/windows.h"

namespace {

// Turns a script's tuple into a vector, so that one EXPECT_EQ compares its length, order and
// values together.
std::vector<int32_t> Integers(RV tuple) {
  std::vector<int32_t> integers;
  for (ElementRef element : ElementsOf(tuple)) integers.push_back(IntegerOf(element.Value()));
  return integers;
}

class TwidConversions : public ::testing::Test {
 protected:
  // Both records have their display locks released before any script runs. The child, not its
  // parent, becomes the output window, and its zoom of 2 makes a conversion that ignores the zoom
  // give a different number.
  void SetUp() override {
    setenv("TARVO_DESKTOP", TestAppDataFolder().c_str(), 1);
    top_ = NewOWindowRecord();
    child_ = NewOWindowRecord();
    ReleaseDisplayLock(top_.get());
    ReleaseDisplayLock(child_.get());
    child_->parent = top_.get();
    child_->zoom = 2.0;
    SetCurrentOutputWindow(child_.get());
  }
  // The current output window is a plain pointer to child_, so it is cleared before the fixture's
  // members are destroyed.
  void TearDown() override { SetCurrentOutputWindow(nullptr); }

  // Declared before child_, which points to it, and so destroyed after it.
  std::unique_ptr<OWindow> top_;
  std::unique_ptr<OWindow> child_;
};

TEST_F(TwidConversions, UseTheOutputWindowsResolutionAndZoom) {
  // At zoom 1 and 96 dots per inch, 1200 twids are 96 pixels. Zoom 2 doubles that to 192, and x2tw
  // halves it again on the way back.
  EXPECT_EQ(Integers(RunScript("(tw2x 1200, tw2y 600, x2tw 192, y2tw 96, tw2x (-1200))")),
            (std::vector<int32_t>{192, 96, 1200, 600, -192}));
  child_->zoom = 1.0;
  // Only the vertical resolution changes, so tw2y 1200 becomes 120 while tw2x 1200 stays at 96.
  // This shows that each axis uses its own value.
  child_->dpi_y = 120;
  EXPECT_EQ(Integers(RunScript("(tw2x 1200, tw2y 1200, y2tw 120)")), (std::vector<int32_t>{96, 120, 1200}));
}

// The result is left, top, right, bottom in twids, at 12.5 twids to the pixel. The top window at
// (96, 48), 192 wide and 96 high, ends at pixel (288, 144), which gives 3600 and 1800. The operand
// 0 climbs from the output window to its outermost parent, a handle picks that window, and ()
// means the output window itself.
TEST_F(TwidConversions, GetWSizeOfZeroIsTheOutermostWindow) {
  platform::RegisterClass(platform::WindowClass{"TwidTest", platform::DefWindowProc, 0});
  top_->hwnd = platform::CreateWindowEx(0, "TwidTest", "top", 0, 96, 48, 192, 96, 0, 0, nullptr);
  child_->hwnd = platform::CreateWindowEx(0, "TwidTest", "child", 0, 0, 0, 48, 48, 0, 0, nullptr);
  child_->zoom = 1.0;
  EXPECT_EQ(Integers(RunScript("getwsize 0")), (std::vector<int32_t>{1200, 600, 3600, 1800}));
  EXPECT_EQ(Integers(RunScript("getwsize " + std::to_string(top_->hwnd))), (std::vector<int32_t>{1200, 600, 3600, 1800}));
  EXPECT_EQ(Integers(RunScript("getwsize ()")), (std::vector<int32_t>{0, 0, 600, 600}));
}

TEST_F(TwidConversions, OperandErrors) {
  for (const char* keyword : {"tw2x", "tw2y", "x2tw", "y2tw"}) {
    // The script ends its process, so it runs in a death test's child process. The log is a file
    // and can still be read here afterwards.
    EXPECT_EXIT(RunScript(std::string(keyword) + " 1.5"), ::testing::ExitedWithCode(1), "");
    // The keyword is part of the searched text, so a message left by an earlier pass of the loop
    // cannot satisfy this check.
    EXPECT_NE(ReadErrorLog().find(std::string("line 1, ") + keyword + " requires ref"), std::string::npos) << keyword;
  }
}

}  // namespace
