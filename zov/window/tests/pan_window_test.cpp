// The pan window, opened by a middle press in a real interpreter window: which windows get
// one, how far each tick of its timer scrolls, the cursor it shows, and what closes it.
#include <gtest/gtest.h>

#include "platform/testing/test_process.h"
#include "platform/window/cursor.h"
#include "platform/window/keyboard.h"
#include "platform/window/mouse.h"
#include "platform/window/scroll_bars.h"
#include "platform/window/window.h"
#include "zov/window/display_list.h"
#include "zov/window/pan_window.h"
#include "zov/window/tests/window_fixture.h"
#include "zov/window/window_thread.h"
#include "zov/window/windows.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

constexpr uint64_t kPanTimer = 999;
constexpr platform::Point kStart{200, 200};

// A shown window of 8 x 6 inches over a frame 20000 twids square, so that each scroll unit
// of the bars is 200 twids.
class PanWindowTest : public ::testing::Test {
 protected:
  void TearDown() override { Close(); }

  void Open(uint32_t bars) {
    w_ = CreateOWindow("Pan", 5, bars, 0, 0, 0, 0, 1200 * 8, 1200 * 6, nullptr);
    SetCurrentOutputWindow(w_);
    AddRectItem(w_, 20000, 20000);
    WaitIdle();
  }
  void Close() {
    if (!w_) return;
    CloseOWindow(w_);
    SetCurrentOutputWindow(nullptr);
    UnlinkOWindow(w_);
    w_ = nullptr;
  }

  void Mouse(platform::MouseInput::Kind kind, platform::Point at,
             platform::MouseButton button = platform::MouseButton::kMiddle) {
    platform::PostMouseInput(w_->hwnd, {.kind = kind, .button = button, .point = at});
    WaitIdle();
  }
  // Opens the pan window at the start point; its own timer stops, and the test ticks it.
  platform::HWND OpenPan(platform::Point at = kStart) {
    Mouse(platform::MouseInput::Kind::kPress, at);
    platform::HWND pan = PanWindow();
    if (pan) platform::KillTimer(pan, kPanTimer);
    return pan;
  }
  void Tick() {
    platform::PostMessage(PanWindow(), platform::WM_TIMER, kPanTimer, 0);
    WaitIdle();
  }
  void PointTo(platform::Point at) { Mouse(platform::MouseInput::Kind::kMove, at); }
  platform::Point Position() {
    return {platform::GetScrollPos(w_->hwnd, platform::SB_HORZ), platform::GetScrollPos(w_->hwnd, platform::SB_VERT)};
  }

  OWindow* w_ = nullptr;
};

}  // namespace

TEST_F(PanWindowTest, AWindowWithoutScrollBarsGetsNone) {
  ASSERT_TRUE(private_desktop);
  Open(0);
  EXPECT_EQ(OpenPan(), 0u);
}

TEST_F(PanWindowTest, EachTickScrollsAUnitPerSixteenPixelsAndStaysInTheRange) {
  Open(kWfVerticalScrollBar | kWfHorizontalScrollBar);
  platform::HWND pan = OpenPan();
  ASSERT_NE(pan, 0u);
  EXPECT_EQ(platform::GetClassName(pan), "NrvPanClass");
  EXPECT_EQ(platform::GetWindowText(pan), "PanWnd");
  // Inside the dead zone nothing moves.
  PointTo({kStart.x + 10, kStart.y + 10});
  Tick();
  EXPECT_EQ(Position(), (platform::Point{0, 0}));
  EXPECT_EQ(platform::WindowCursor(w_->hwnd), platform::kPanNeutralCursor);
  PointTo({kStart.x, kStart.y + 40});
  Tick();
  EXPECT_EQ(Position(), (platform::Point{0, 2}));
  EXPECT_EQ(platform::WindowCursor(w_->hwnd), platform::kPanDownCursor);
  Tick();
  EXPECT_EQ(Position(), (platform::Point{0, 4}));
  // Far up and left: each bar stops at 0.
  PointTo({kStart.x - 100, kStart.y - 190});
  Tick();
  EXPECT_EQ(Position(), (platform::Point{0, 0}));
  EXPECT_EQ(platform::WindowCursor(w_->hwnd), platform::kPanUpLeftCursor);
  // Far down: the bar stops at its maximum.
  PointTo({kStart.x, kStart.y + 2000});
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(Position(), (platform::Point{0, 100}));
  EXPECT_EQ(PanWindow(), pan);
}

TEST_F(PanWindowTest, WithOnlyAVerticalBarSidewaysMovesScrollNothing) {
  Open(kWfVerticalScrollBar);
  ASSERT_NE(OpenPan(), 0u);
  PointTo({kStart.x + 300, kStart.y});
  Tick();
  EXPECT_EQ(Position(), (platform::Point{0, 0}));
  EXPECT_EQ(platform::WindowCursor(w_->hwnd), platform::kPanNeutralUpDownCursor);
  PointTo({kStart.x + 300, kStart.y + 40});
  Tick();
  EXPECT_EQ(Position(), (platform::Point{0, 2}));
  EXPECT_EQ(platform::WindowCursor(w_->hwnd), platform::kPanDownCursor);
}

TEST_F(PanWindowTest, APressAndReleaseLeavesItOpenUntilTheNextKey) {
  Open(kWfVerticalScrollBar | kWfHorizontalScrollBar);
  ASSERT_NE(OpenPan(), 0u);
  Mouse(platform::MouseInput::Kind::kRelease, kStart);
  ASSERT_NE(PanWindow(), 0u);
  platform::InjectKey(w_->hwnd, platform::VK_DOWN);
  WaitIdle();
  EXPECT_EQ(PanWindow(), 0u);
}

TEST_F(PanWindowTest, WhatClosesIt) {
  Open(kWfVerticalScrollBar | kWfHorizontalScrollBar);
  struct Case {
    const char* what;
    platform::MouseInput::Kind kind;
    platform::MouseButton button;
    bool scrolled_first;
  } cases[] = {
      {"the middle button released after scrolling", platform::MouseInput::Kind::kRelease,
       platform::MouseButton::kMiddle, true},
      {"a left press", platform::MouseInput::Kind::kPress, platform::MouseButton::kLeft, false},
      {"a right press", platform::MouseInput::Kind::kPress, platform::MouseButton::kRight, false},
      {"a wheel turn", platform::MouseInput::Kind::kWheel, platform::MouseButton::kLeft, false},
  };
  // Each case presses elsewhere, so that no two presses make a double click.
  platform::Point start = kStart;
  for (const Case& c : cases) {
    start.x += 40;
    ASSERT_NE(OpenPan(start), 0u) << c.what;
    if (c.scrolled_first) {
      PointTo({start.x, start.y + 40});
      Tick();
    }
    platform::PostMouseInput(w_->hwnd, {.kind = c.kind, .button = c.button, .point = start, .wheelDelta = 120});
    WaitIdle();
    EXPECT_EQ(PanWindow(), 0u) << c.what;
    Mouse(platform::MouseInput::Kind::kRelease, start, c.button);
  }
}
