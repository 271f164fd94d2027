// Interpreter windows on the desktop: their thread makes the window, a window made hidden
// shows at its first item, painting fills the surface, and closing ends the thread.
#include <gtest/gtest.h>

#include "platform/testing/test_process.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "zov/window/display_list.h"
#include "zov/window/tests/window_fixture.h"
#include "zov/window/window_thread.h"
#include "zov/window/windows.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

}  // namespace

TEST(WindowThread, HiddenWindowShowsAtItsFirstItemAndPaints) {
  ASSERT_TRUE(private_desktop);
  OWindow* w = CreateOWindow("Zov Execution", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(w->hwnd, 0u);
  EXPECT_TRUE(w->flags2 & kWf2Created);
  EXPECT_FALSE(platform::IsWindowVisible(w->hwnd));
  EXPECT_EQ(w->surface->width(), 800);

  SetCurrentOutputWindow(w);
  w->current_x = 1200;
  w->current_y = 1200;
  AddTextItem(w, "Hello");
  EXPECT_TRUE(platform::IsWindowVisible(w->hwnd));
  WaitIdle();
  platform::Bitmap picture = w->surface->Snapshot();
  int dark = 0;
  for (int y = 96; y < 107; ++y)
    for (int x = 96; x < 126; ++x) dark += picture.PixelAt(x, y) == 0;
  EXPECT_GT(dark, 20);

  CloseOWindow(w);
  EXPECT_TRUE(w->flags & kWfDestroyed);
  EXPECT_FALSE(platform::IsWindow(w->hwnd));
  SetCurrentOutputWindow(nullptr);
  UnlinkOWindow(w);
}

TEST(WindowThread, WindowShownAtOnceKeepsItsSize) {
  ASSERT_TRUE(private_desktop);
  OWindow* w = CreateOWindow("Sized", 5, 0, 0, 0, 0, 0, 1200 * 3, 1200 * 2, nullptr);
  EXPECT_TRUE(platform::IsWindowVisible(w->hwnd));
  EXPECT_EQ(w->surface->width(), 288);
  EXPECT_EQ(w->surface->height(), 192);
  CloseOWindow(w);
  UnlinkOWindow(w);
}
