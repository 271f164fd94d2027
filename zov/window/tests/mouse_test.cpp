// The mouse in an interpreter window, driven by injected input on a real window thread:
// mouse records and command reports of presses and releases, drag mode's moves and rubber
// bands, hover highlight and cursors, and scrolling by bars, wheel and gestures.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/desktop/clipboard.h"
#include "platform/desktop/locked_file.h"
#include "platform/testing/test_process.h"
#include "platform/window/cursor.h"
#include "platform/window/message_queue.h"
#include "platform/window/mouse.h"
#include "platform/window/popup_menu.h"
#include "platform/window/scroll_bars.h"
#include "platform/window/window.h"
#include "zov/window/display_list.h"
#include "zov/window/hover.h"
#include "zov/window/input_queues.h"
#include "zov/window/launcher.h"
#include "zov/window/mouse.h"
#include "zov/window/scrolling.h"
#include "zov/window/tests/window_fixture.h"
#include "zov/window/tip_window.h"
#include "zov/window/tooltip_table.h"
#include "zov/window/twids.h"
#include "zov/window/window_commands.h"
#include "zov/window/window_thread.h"
#include "zov/window/window_timers.h"
#include "zov/window/windows.h"

// gtest finds this printer by argument-dependent lookup when a comparison fails, so it stands in
// the global namespace beside MouseRecord and not in the unnamed one below. The fields come in the
// order of the braced records in the tests: id, code, x, y, modifier.
void PrintTo(const MouseRecord& r, std::ostream* out) {
  *out << "(" << r.id << ", " << r.code << ", " << r.x << ", " << r.y << ", " << r.modifier << ")";
}

namespace {

// Initialised before main runs, so the desktop is chosen before a test opens its first window. The
// tests that assert it stop at once if that failed.
const bool private_desktop = platform::testing::UsePrivateDesktop();

// A shown window of 8 x 6 inches (768 x 576 pixels) that receives the items added here.
class MouseWindow : public ::testing::Test {
 protected:
  void SetUp() override { Open(0, 0); }
  void TearDown() override { Close(); }

  // Sizes are in twids, 1200 to the inch; at 96 pixels to the inch a pixel is 12.5 twids, and the
  // expected records below follow from that. Both scroll bars are added to whatever flags are
  // passed. A test that needs other flags calls this again, which first closes the window from
  // SetUp, so items added before are gone.
  void Open(uint32_t flags, uint32_t flags2) {
    if (w_) Close();
    w_ = CreateOWindow("Mouse", 5, flags | kWfVerticalScrollBar | kWfHorizontalScrollBar, flags2, 0, 0, 0, 1200 * 8,
                       1200 * 6, nullptr);
    SetCurrentOutputWindow(w_);
  }
  void Close() {
    // The drag state is not part of w_, so a drag that a test leaves unfinished would otherwise
    // carry over into the next window.
    TheMouseDrag().move = false;
    TheMouseDrag().rubber_band = false;
    CloseOWindow(w_);
    SetCurrentOutputWindow(nullptr);
    UnlinkOWindow(w_);
    w_ = nullptr;
  }

  // The new item takes its mouse id from the window's current state, so the id is set just before
  // the item is added and put back to 0 after it; otherwise items added later would become active
  // too.
  void AddText(int32_t x, int32_t y, const std::string& text, int32_t mouse_id = 0) {
    w_->current_x = x;
    w_->current_y = y;
    w_->mouse_id = mouse_id;
    AddTextItem(w_, text);
    w_->mouse_id = 0;
  }
  void AddCapturedRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t capture_id) {
    w_->current_x = x;
    w_->current_y = y;
    w_->capture_id = capture_id;
    AddRectItem(w_, width, height);
    w_->capture_id = 0;
  }

  // Takes client pixels and returns before the window thread has handled the press, as Release
  // does. Click and Move wait, so a test that builds a drag out of Press and Release calls
  // WaitIdle itself.
  void Press(int32_t x, int32_t y, platform::MouseButton b = platform::MouseButton::kLeft) {
    platform::PostMouseInput(w_->hwnd, {.kind = platform::MouseInput::Kind::kPress, .button = b, .point = {x, y}});
  }
  void Release(int32_t x, int32_t y, platform::MouseButton b = platform::MouseButton::kLeft) {
    platform::PostMouseInput(w_->hwnd, {.kind = platform::MouseInput::Kind::kRelease, .button = b, .point = {x, y}});
  }
  void Click(int32_t x, int32_t y, platform::MouseButton b = platform::MouseButton::kLeft) {
    Press(x, y, b);
    Release(x, y, b);
    WaitIdle();
  }
  void Move(int32_t x, int32_t y) {
    platform::PostMouseInput(w_->hwnd, {.kind = platform::MouseInput::Kind::kMove, .point = {x, y}});
    WaitIdle();
  }
  // One notch is a delta of 120; a negative delta scrolls down.
  void Wheel(int32_t delta, uint32_t keys = 0) {
    platform::PostMouseInput(w_->hwnd, {.kind = platform::MouseInput::Kind::kWheel, .point = {10, 10},
                                        .wheelDelta = delta, .keys = keys});
    WaitIdle();
  }

  std::vector<MouseRecord> Records() { return RecordsOf(w_); }
  static std::vector<MouseRecord> RecordsOf(OWindow* w) {
    // Reading empties the queue, so a second call returns just what arrived since the first. A
    // record takes 20 bytes there, and the loop stops when less than a whole one is left.
    std::vector<MouseRecord> records;
    while (QueuedBytes(w->mouse_queue) >= 20) records.push_back(TakeMouseRecord(w));
    return records;
  }
  std::vector<int32_t> Commands() { return CommandsOf(w_); }
  static std::vector<int32_t> CommandsOf(OWindow* w) {
    // Commands are drained value by value, so a report of several values, such as a rubber band's,
    // comes out as consecutive numbers in one flat list.
    std::vector<int32_t> values;
    while (QueuedBytes(w->command_queue) >= 4) values.push_back(TakeCommand(w));
    return values;
  }

  OWindow* w_ = nullptr;
};

}  // namespace

// A left press and release carry the codes 2 and 0, a right press and release 3 and 1. Pixel (50,
// 20) becomes 50 * 12.5 = 625 and 20 * 12.5 = 250 twids, and (60, 30) becomes 750 and 375. A
// captured item reports through the mouse queue, which is why no command may appear.
TEST_F(MouseWindow, ACapturedItemReportsPressAndReleaseAndTheReleaseIsTheLastClick) {
  ASSERT_TRUE(private_desktop);
  AddCapturedRect(0, 0, 2400, 1200, 9);
  WaitIdle();
  Click(50, 20);
  EXPECT_EQ(Records(), (std::vector<MouseRecord>{{9, 2, 625, 250, 0}, {9, 0, 625, 250, 0}}));
  EXPECT_EQ(w_->last_click, (platform::Point{625, 250}));
  Click(60, 30, platform::MouseButton::kRight);
  EXPECT_EQ(Records(), (std::vector<MouseRecord>{{9, 3, 750, 375, 0}, {9, 1, 750, 375, 0}}));
  EXPECT_TRUE(Commands().empty());
}

// The text starts at 1200 / 12.5 = 96 pixels, so (100, 100) lies 4 pixels inside it. An item with
// a mouse id puts that id in the command queue and leaves no mouse record; the right button gives
// 7 + 1000 = 1007.
TEST_F(MouseWindow, AClickOnAnActiveItemReportsItsIdAndARightClickAddsTheOffset) {
  AddText(1200, 1200, "Pay", 7);
  w_->right_click_offset = 1000;
  WaitIdle();
  Click(100, 100);
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(Commands(), (std::vector<int32_t>{7}));
  Click(100, 100, platform::MouseButton::kRight);
  EXPECT_EQ(Commands(), (std::vector<int32_t>{1007}));
}

TEST_F(MouseWindow, AChildReportsItsClicksToItsParentWhenItsEventsGoThere) {
  OWindow* child = CreateOWindow("Child", 5, kWfChild, kWf2EventsToParent, 0, 0, 0, 1200 * 3, 1200 * 2, w_);
  SetCurrentOutputWindow(child);
  child->mouse_id = 4;
  AddTextItem(child, "Go");
  child->mouse_id = 0;
  // On release the window's own mouse-up command comes before the id of the item, hence 61 and
  // then 4, both in the parent's queue.
  child->mouse_up_command = 61;
  WaitIdle();
  for (auto kind : {platform::MouseInput::Kind::kPress, platform::MouseInput::Kind::kRelease})
    platform::PostMouseInput(child->hwnd, {.kind = kind, .point = {5, 5}});
  WaitIdle();
  EXPECT_EQ(Commands(), (std::vector<int32_t>{61, 4}));
  EXPECT_TRUE(CommandsOf(child).empty());
  // The fixture's Close handles w_ alone, so the child is closed and unlinked here, before its
  // parent goes.
  CloseOWindow(child);
  SetCurrentOutputWindow(w_);
  UnlinkOWindow(child);
}

TEST_F(MouseWindow, AClickSelectsAPlainTextAndASecondClickDeselectsIt) {
  AddText(1200, 1200, "Total 12.50");
  WaitIdle();
  Click(100, 100);
  {
    // The window thread works on the same display list, so the selection is read under the lock.
    // The inner block gives the lock up before the next click; holding it while waiting for that
    // thread could stall both.
    DisplayLock lock(w_);
    ASSERT_NE(w_->selected_text_item, nullptr);
    EXPECT_EQ(std::get<TextData>(w_->selected_text_item->data).text, "Total 12.50");
    EXPECT_EQ(w_->selected_length, 11);
  }
  Click(110, 100);  // not so near that it makes a double click
  DisplayLock lock(w_);
  EXPECT_EQ(w_->selected_text_item, nullptr);
}

TEST_F(MouseWindow, PressesOnEmptySpaceAreReportedOnlyWhenTheWindowAsks) {
  AddText(1200, 1200, "x");
  WaitIdle();
  Click(300, 300);
  EXPECT_TRUE(Records().empty());
  // The reopened window has no items, so the same click again hits empty space. Its records carry
  // id 0 and 300 * 12.5 = 3750 twids.
  Open(kWfReportEmptyPresses, 0);
  Click(300, 300);
  EXPECT_EQ(Records(), (std::vector<MouseRecord>{{0, 2, 3750, 3750, 0}, {0, 0, 3750, 3750, 0}}));
}

TEST_F(MouseWindow, ADoubleClickOnAnItemIsRecordedWithCodeFour) {
  AddCapturedRect(0, 0, 2400, 1200, 9);
  WaitIdle();
  Click(50, 20);
  // The second press is recorded with code 4 in place of 2 and its release adds nothing, so two
  // clicks give three records, not four.
  Click(50, 20);
  EXPECT_EQ(Records(), (std::vector<MouseRecord>{{9, 2, 625, 250, 0}, {9, 0, 625, 250, 0}, {9, 4, 625, 250, 0}}));
}

TEST_F(MouseWindow, InDragModeAShapeDraggedFarIsDroppedWithTheMoveModifier) {
  Open(0, kWf2DragMode);
  AddCapturedRect(0, 0, 2400, 1200, 5);
  WaitIdle();
  Press(50, 20);
  // The wait lets the press pick the shape up before the move arrives. The drop is then recorded
  // with id 0 at 70 * 12.5 = 875 and 40 * 12.5 = 500 twids.
  WaitIdle();
  Move(70, 40);
  Release(70, 40);
  WaitIdle();
  // The press picks the rectangle up; dropped 250 twids away, the release carries 3.
  EXPECT_EQ(Records(), (std::vector<MouseRecord>{{5, 2, 625, 250, 0}, {0, 0, 875, 500, 3}}));
}

TEST_F(MouseWindow, InDragModeABandDraggedOverEmptySpaceIsReportedInTwids) {
  Open(0, kWf2DragMode);
  // The text lies at 480 pixels, far from the drag, so the press lands on empty space. The release
  // leaves no mouse record but a command report of nine values: the code, then the press point
  // (125, 250) and the release point (625, 750), given twice. The move through (30, 25) leaves no
  // trace in it.
  AddText(6000, 6000, "x", 1);
  WaitIdle();
  Press(10, 20);
  WaitIdle();
  Move(30, 25);
  Move(50, 60);
  Release(50, 60);
  WaitIdle();
  EXPECT_EQ(Records(), (std::vector<MouseRecord>{{0, 2, 125, 250, 0}}));
  EXPECT_EQ(Commands(), (std::vector<int32_t>{kRubberBandReport, 125, 250, 625, 750, 125, 250, 625, 750}));
}

TEST_F(MouseWindow, HoveringAnActiveItemHighlightsItAndLeavingItRestoresThePicture) {
  AddText(1200, 1200, "Pay", 7);
  WaitIdle();
  // Taken after WaitIdle, so the text is already painted. The whole picture is compared with it at
  // the end, and a highlight that leaves one pixel behind fails the test.
  platform::Bitmap before = w_->surface->Snapshot();
  Move(100, 100);
  {
    DisplayLock lock(w_);
    ASSERT_NE(w_->hover_item, nullptr);
    EXPECT_TRUE(w_->hover_item->flags & kIfHover);
  }
  EXPECT_NE(w_->surface->Snapshot().PixelAt(100, 100), before.PixelAt(100, 100));
  Move(400, 400);
  platform::Bitmap after = w_->surface->Snapshot();
  for (int32_t y = 0; y < before.height(); ++y)
    for (int32_t x = 0; x < before.width(); ++x) ASSERT_EQ(after.PixelAt(x, y), before.PixelAt(x, y)) << x << "," << y;
}

TEST_F(MouseWindow, TheCursorFollowsWhatLiesUnderTheMouse) {
  AddCapturedRect(0, 0, 2400, 1200, 9);
  // The flags are set between the two items on purpose: the first rectangle keeps its I-beam
  // although the window has kWfCaptureFlag by the time the mouse gets there, while the second
  // takes the cross. The second covers 0..192 x 192..288 pixels, so (1, 250) and (100, 193) lie
  // one pixel from its left and top edges.
  w_->flags |= kWfEdgeResizable | kWfCaptureFlag;
  AddCapturedRect(0, 2400, 2400, 1200, 8);
  WaitIdle();
  struct Case {
    platform::Point at;
    uint32_t cursor;
  };
  const Case cases[] = {
      {{100, 40}, platform::IDC_IBEAM},   // a captured item
      {{100, 240}, platform::IDC_CROSS},  // a captured item of a rubber band
      {{1, 250}, platform::IDC_SIZEWE},   // near its left edge
      {{100, 193}, platform::IDC_SIZENS}, // near its top edge
      {{500, 500}, platform::IDC_ARROW},  // nothing
  };
  for (const Case& c : cases) {
    Move(c.at.x, c.at.y);
    EXPECT_EQ(platform::WindowCursor(w_->hwnd), c.cursor) << c.at.x << "," << c.at.y;
  }
  // The last case left the mouse at (500, 500), so it has to return to the edge before the press.
  Move(1, 250);
  Click(1, 250);
  EXPECT_EQ(Records().front().modifier, 2);  // pressed while its side edge is dragged
}

TEST_F(MouseWindow, AHoveredItemWithATooltipRecordsTheTick) {
  AddText(1200, 1200, "Net", 5);
  w_->tooltip_table = AvlCreate();
  auto* entry = new TooltipEntry();
  // The key equals the item's mouse id, which ties the entry to the text. The tick count is set by
  // hand, so the value recorded on the move can be told apart from 0.
  entry->key = 5;
  AvlInsert(w_->tooltip_table, entry);
  w_->ticks = 40;
  WaitIdle();
  Move(100, 100);
  EXPECT_EQ(w_->last_move_tick, 40);
}

TEST(TipLayout, TheBodyFollowsTheTitleAndThePictureWhichKeepsItsProportions) {
  // An average character 5 pixels wide, lines 14 high; a body of 60 x 14.
  struct Case {
    const char* what;
    platform::Size title, picture;
    platform::Point text;
    platform::Rect picture_at;
    platform::Size window;
  } cases[] = {
      {"text alone: two averages from the left", {0, 0}, {0, 0}, {10, 5}, {}, {80, 24}},
      {"a title line above", {40, 15}, {0, 0}, {25, 34}, {}, {95, 53}},
      {"a wide picture shown 150 wide", {0, 0}, {300, 100}, {160, 5}, {0, 5, 150, 55}, {230, 60}},
      {"a narrow picture at its own size", {0, 0}, {100, 40}, {110, 5}, {0, 5, 100, 45}, {180, 50}},
      {"title and picture", {40, 15}, {300, 100}, {175, 34}, {15, 34, 165, 84}, {245, 89}},
  };
  // Traced for title and picture: the title indents by 15 and pushes the body down to 5 + 15 + 14
  // = 34. The 300 x 100 picture is halved to 150 x 50, so it spans 15..165 x 34..84, and the text
  // follows two average characters later, at 175. The window ends 10 past the text, 175 + 60 + 10
  // = 245, and 5 below the taller of text and picture, 84 + 5 = 89.
  for (const Case& c : cases) {
    TipLayout l = LayOutTip(5, 14, c.title, c.picture, {60, 14});
    EXPECT_EQ(l.text, c.text) << c.what;
    EXPECT_EQ(l.picture, c.picture_at) << c.what;
    EXPECT_EQ(l.size.cx, c.window.cx) << c.what;
    EXPECT_EQ(l.size.cy, c.window.cy) << c.what;
  }
}

// Tips of a window's items, shown and hidden by its own window thread.
class TipWindow : public MouseWindow {
 protected:
  void SetUp() override {
    MouseWindow::SetUp();
    w_->tooltip_table = AvlCreate();
  }
  void SetTip(int32_t id, const std::string& text) { SetTooltip(w_->tooltip_table, id, w_, {text, "", nullptr}); }
  // A tip that was never created counts as hidden, so tests may ask before the first hover.
  bool TipVisible() { return w_->tip && platform::IsWindowVisible(w_->tip); }
  platform::Point TipPlace() {
    platform::Rect r;
    EXPECT_TRUE(platform::GetWindowRect(w_->tip, &r));
    return {r.left, r.top};
  }
  // The bottom-right corner on the screen of the item with the mouse id.
  platform::Point CornerOf(int32_t id) {
    // The cells are walked under the lock, and the rectangle is copied out before the conversions.
    // These take the scroll position into account, so the corner is where the item shows now. An
    // id that no item has leaves r as it was constructed.
    TwidRect r;
    {
      DisplayLock lock(w_);
      for (PageCell* cell = w_->cells; cell; cell = cell->next) {
        for (DisplayItem* i = cell->items; i; i = i->next) {
          if (i->mouse_id == id) r = i->rect;
        }
      }
    }
    platform::Point corner{TwidsToClientX(w_, r.right), TwidsToClientY(w_, r.bottom)};
    platform::ClientToScreen(w_->hwnd, &corner);
    return corner;
  }
};

TEST_F(TipWindow, HoveringShowsTheTipAtTheItemsCornerAndAnEntryWithoutContentShowsNone) {
  AddText(1200, 1200, "Net", 5);
  AddText(1200, 3600, "Gross", 6);
  SetTip(5, "Net amount");
  SetTip(6, "");
  WaitIdle();
  Move(100, 100);
  ASSERT_TRUE(TipVisible());
  EXPECT_EQ(platform::GetClassName(w_->tip), "NrvTipClass");
  EXPECT_EQ(TipPlace(), CornerOf(5));
  // The second text starts at 3600 / 12.5 = 288 pixels, so this is 4 pixels inside it. Its empty
  // tip must also take down the one shown for the first text.
  Move(100, 292);
  EXPECT_FALSE(TipVisible());
  Move(100, 100);
  EXPECT_TRUE(TipVisible());
  Move(500, 500);
  EXPECT_FALSE(TipVisible());
}

TEST_F(TipWindow, InAScrolledWindowTheTipShowsAtTheItemsVisibleCorner) {
  AddText(1200, 6000, "Net", 5);
  // This text at 2400 pixels gives the window something to scroll over. A page is half the client
  // height, 576 / 2 = 288, which brings the first text from 480 up to 192 pixels. The last check
  // rules out a corner computed without the scrolling, as that would lie below 480.
  AddText(0, 30000, "end");
  SetTip(5, "Net amount");
  WaitIdle();
  platform::SendMessage(w_->hwnd, platform::WM_VSCROLL, platform::SB_PAGEDOWN, 0);
  ASSERT_EQ(w_->scroll_y, 288);
  Move(100, 480 - 288 + 4);
  ASSERT_TRUE(TipVisible());
  platform::Point corner = CornerOf(5);
  EXPECT_EQ(TipPlace(), corner);
  EXPECT_LT(corner.y, 480 - 288 + 40);
}

TEST_F(TipWindow, AShownTipHidesFiftyTicksAfterItWasShown) {
  AddText(1200, 1200, "Net", 5);
  SetTip(5, "Net amount");
  // Only the ticks fired here count: the timer's own next one is an hour away.
  platform::SetTimer(w_->hwnd, kTickTimer, 3600000);
  WaitIdle();
  Move(100, 100);
  for (int i = 0; i < 49; ++i) {
    platform::FireTimer(w_->hwnd, kTickTimer);
    // Waiting after each tick has the window thread handle them one by one, so the count is exact:
    // still visible after 49, hidden by the 50th.
    WaitIdle();
  }
  EXPECT_TRUE(TipVisible());
  platform::FireTimer(w_->hwnd, kTickTimer);
  WaitIdle();
  EXPECT_FALSE(TipVisible());
}

TEST_F(TipWindow, TheMouseOverTheTipReachesTheWindowBeneath) {
  AddText(1200, 1200, "Net", 5);
  SetTip(5, "Net amount");
  w_->mouse_move_command = 88;
  w_->mouse_up_command = 77;
  WaitIdle();
  Move(100, 100);
  ASSERT_TRUE(TipVisible());
  // Throws away what the hover itself reported, so the next list holds just the move over the tip:
  // the move command, two zeros and the point in twids. That point is the tip's place plus the
  // offset inside it.
  Commands();
  const platform::Point tip = TipPlace();
  platform::PostMouseInput(w_->tip, {.kind = platform::MouseInput::Kind::kMove, .point = {3, 4}});
  WaitIdle();
  EXPECT_EQ(Commands(), (std::vector<int32_t>{88, 0, 0, PixelsToTwidsXScrolled(w_, tip.x + 3),
                                              PixelsToTwidsYScrolled(w_, tip.y + 4)}));
  platform::PostMouseInput(w_->tip, {.kind = platform::MouseInput::Kind::kPress, .point = {3, 4}});
  platform::PostMouseInput(w_->tip, {.kind = platform::MouseInput::Kind::kRelease, .point = {3, 4}});
  WaitIdle();
  std::vector<int32_t> commands = Commands();
  // The release can bring other reports along, so 77 is searched for and not compared by position.
  EXPECT_NE(std::find(commands.begin(), commands.end(), 77), commands.end());
}

TEST_F(MouseWindow, AfterTheRunTheHandShowsOverClickableItems) {
  AddText(1200, 1200, "Report1");
  {
    DisplayLock lock(w_);
    // The text has no mouse id; the hand comes from this flag once the run is finished. The item
    // belongs to the list the window thread reads, hence the lock.
    w_->cells->items->flags |= kIfClickable;
  }
  w_->finished = 1;
  WaitIdle();
  Move(100, 100);
  platform::FireTimer(w_->hwnd, kTickTimer);
  WaitIdle();
  EXPECT_EQ(platform::WindowCursor(w_->hwnd), uint32_t{platform::kHandCursorResource});
  Move(500, 500);
  platform::FireTimer(w_->hwnd, kTickTimer);
  WaitIdle();
  EXPECT_EQ(platform::WindowCursor(w_->hwnd), uint32_t{platform::IDC_ARROW});
}

TEST_F(MouseWindow, ARightPressOnATextCallsTheCallbackAndItsMenuCopiesTheText) {
  std::string policy = platform::DesktopPath("box-policy");
  // The temporary stream is destroyed at the end of this statement, so the line is written and the
  // file closed before the press opens the menu.
  std::ofstream(policy) << "caption popup menu => open\n";
  AddText(1200, 1200, "INV-0042");
  platform::Point called;
  w_->right_click_callback = [&called](OWindow*, int32_t x, int32_t y) { called = {x, y}; };
  WaitIdle();
  Press(100, 100, platform::MouseButton::kRight);
  std::vector<platform::OpenPopupMenu> menus;
  // Press does not wait, so the menu can be looked for while it is open. The loop polls for at
  // most 2000 * 5 ms, about ten seconds, and the assertion below then keeps an empty list from
  // being indexed.
  for (int i = 0; i < 2000 && menus.empty(); ++i) {
    menus = platform::OpenPopupMenus();
    if (menus.empty()) platform::Sleep(5);
  }
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].items[0].text, "&Copy");
  EXPECT_EQ(menus[0].items[1].text, "&Open");
  platform::PostMessage(menus[0].hwnd, platform::WM_COMMAND, kMenuCopy, 0);
  Release(100, 100, platform::MouseButton::kRight);
  WaitIdle();
  // Read after WaitIdle, when the press has been dealt with: 100 * 12.5 = 1250 twids both ways.
  EXPECT_EQ(called, (platform::Point{1250, 1250}));
  EXPECT_EQ(platform::GetClipboardData(platform::CF_TEXT), "INV-0042");
  std::remove(policy.c_str());
}

// A window with 100 lines' worth of items: a frame 20000 twids high and wide.
class ScrolledWindow : public MouseWindow {
 protected:
  // 20000 twids are 1600 pixels, the end of both scroll ranges in the tests below. The base SetUp
  // comes first because it creates w_.
  void SetUp() override {
    MouseWindow::SetUp();
    AddRectItem(w_, 20000, 20000);
    WaitIdle();
    ASSERT_EQ(w_->extent_bottom, 20000);
    ASSERT_EQ(w_->extent_right, 20000);
  }
  // SendMessage returns after the window has handled the message, so callers can check the scroll
  // position without waiting. The code goes in the low word, the thumb position in the high one.
  void Send(uint32_t message, uint32_t code, uint32_t position = 0) {
    platform::SendMessage(w_->hwnd, message, platform::MakeWParam(code, position), 0);
  }
};

TEST_F(ScrolledWindow, ScrollCodesMoveTheOriginAndTheThumbFollows) {
  ASSERT_TRUE(private_desktop);
  w_->scroll_command = 44;
  struct Case {
    const char* what;
    uint32_t message, code, position;
    int32_t from, to;
  };
  const Case cases[] = {
      {"line left from 10 pixels", platform::WM_HSCROLL, platform::SB_LINELEFT, 0, 10, 0},
      {"line left at 0", platform::WM_HSCROLL, platform::SB_LINELEFT, 0, 0, 0},
      {"line right: an inch", platform::WM_HSCROLL, platform::SB_LINERIGHT, 0, 0, 96},
      {"line up at 0", platform::WM_VSCROLL, platform::SB_LINEUP, 0, 0, 0},
      {"line up from 10 pixels", platform::WM_VSCROLL, platform::SB_LINEUP, 0, 10, 0},
      {"line down: a line", platform::WM_VSCROLL, platform::SB_LINEDOWN, 0, 0, 16},
      {"line down at the last line", platform::WM_VSCROLL, platform::SB_LINEDOWN, 0, 1585, 1585},
      {"page down: half the client", platform::WM_VSCROLL, platform::SB_PAGEDOWN, 0, 0, 288},
      {"page up short of the top", platform::WM_VSCROLL, platform::SB_PAGEUP, 0, 100, 0},
      {"thumb at the range's middle", platform::WM_VSCROLL, platform::SB_THUMBTRACK, 50, 0, 800},
      {"thumb dropped at the end", platform::WM_VSCROLL, platform::SB_THUMBPOSITION, 100, 0, 1600},
      {"horizontal thumb in the middle", platform::WM_HSCROLL, platform::SB_THUMBTRACK, 50, 0, 792},
      {"end of scrolling", platform::WM_VSCROLL, platform::SB_ENDSCROLL, 0, 40, 40},
  };
  // A line down from 1585 would reach 1601, past 1600, so nothing moves; a page up from 100 stops
  // at 0. The vertical thumb counts in hundredths, 50 * 1600 / 100 = 800, the horizontal one in
  // 101 parts, 50 * 1600 / 101 = 792. The scroll command is expected once per message, even where
  // the origin stays put.
  for (const Case& c : cases) {
    bool vertical = c.message == platform::WM_VSCROLL;
    (vertical ? w_->scroll_y : w_->scroll_x) = c.from;
    Send(c.message, c.code, c.position);
    EXPECT_EQ(vertical ? w_->scroll_y : w_->scroll_x, c.to) << c.what;
    EXPECT_EQ(Commands(), (std::vector<int32_t>{44})) << c.what;
    // Both axes go back to 0, so a case cannot inherit the other direction's offset.
    w_->scroll_x = w_->scroll_y = 0;
  }
}

TEST_F(ScrolledWindow, TheThumbShowsTheOriginsShareOfTheExtent) {
  Send(platform::WM_VSCROLL, platform::SB_THUMBTRACK, 50);
  EXPECT_EQ(platform::GetScrollPos(w_->hwnd, platform::SB_VERT), 50);
  Send(platform::WM_HSCROLL, platform::SB_LINERIGHT);
  EXPECT_EQ(platform::GetScrollPos(w_->hwnd, platform::SB_HORZ), 6);  // 1200 of 20000 twids of 101
  EXPECT_EQ(w_->mouse_id, 0);
}

TEST_F(ScrolledWindow, AWheelTurnIsReportedAndScrollsThreeLinesANotch) {
  w_->wheel_command = 33;
  // Three lines of 16 pixels make 48 a notch, so two notches scroll 96. The report carries the raw
  // delta, whether or not the turn scrolls: with Shift held it still arrives while the view stays
  // at 48.
  Wheel(-240);
  EXPECT_EQ(Commands(), (std::vector<int32_t>{33, -240}));
  EXPECT_EQ(w_->scroll_y, 96);
  Wheel(240);
  EXPECT_EQ(w_->scroll_y, 0);
  Wheel(-60);
  EXPECT_EQ(w_->scroll_y, 0);  // half a notch waits for the other half
  Wheel(-60);
  EXPECT_EQ(w_->scroll_y, 48);
  Commands();
  Wheel(-120, platform::MK_SHIFT);
  EXPECT_EQ(w_->scroll_y, 48);
  EXPECT_EQ(Commands(), (std::vector<int32_t>{33, -120}));
  w_->flags2 |= kWf2WheelDoesNotScroll;
  Wheel(-120);
  EXPECT_EQ(w_->scroll_y, 48);
}

TEST_F(ScrolledWindow, APanScrollsByItsDistanceWithinTheItems) {
  // Takes y in client pixels and converts it, as the message carries screen coordinates packed
  // into 16 bits each.
  auto gesture = [this](uint32_t kind, int32_t y) {
    platform::Point at{10, y};
    platform::ClientToScreen(w_->hwnd, &at);
    platform::InjectMessage(w_->hwnd, platform::WM_GESTURE, kind, platform::MakeLParam(at.x, at.y));
    WaitIdle();
  };
  gesture(platform::GID_BEGIN, 300);
  gesture(platform::GID_PAN, 300);
  gesture(platform::GID_PAN, 260);
  EXPECT_EQ(w_->scroll_y, 40);
  // The distance from the start, 300 - 250 = 50, is added to the 40 already scrolled, which gives
  // 90.
  gesture(platform::GID_PAN, 250);
  EXPECT_EQ(w_->scroll_y, 90);  // the distance counts from where the pan started
  gesture(platform::GID_PAN, -5000);
  EXPECT_EQ(w_->scroll_y, 1600 - 576);  // the last item's bottom at the window's
  gesture(platform::GID_END, 0);
  gesture(platform::GID_PAN, 0);
  EXPECT_EQ(w_->scroll_y, 1600 - 576);
}

TEST_F(ScrolledWindow, ScrollToShowJumpsToFarRowsAndStepsToNearOnes) {
  struct Case {
    int32_t from, y, to;
  };
  // Far rows jump to half a line above; near ones step a line at a time, and stop where a
  // line no longer moves the view (at the top, at the last line).
  const Case cases[] = {{0, 1000, 992}, {100, 95, 84}, {100, 120, 116}, {0, -5, 0}, {1585, 1603, 1585}};
  // Worked through: 1000 is far from 0 and lands at 1000 - 16 / 2 = 992; 95 lies just above 100,
  // so one step up gives 84; 120 takes one step down to 116. From 1585 a step would pass 1600, so
  // the view stays.
  for (const Case& c : cases) {
    w_->scroll_y = c.from;
    ScrollToShow(w_, c.y, 16);
    EXPECT_EQ(w_->scroll_y, c.to) << c.from << " to show " << c.y;
  }
}

TEST(Launcher, PlainNamesStartTheDesignerOrTheirScriptAndOtherTextsStartNothing) {
  const std::string folder = "\\opt\\tarvo";
  using Words = std::vector<std::string>;
  // With false the name is a document opened in the designer, which is why the command has four
  // words; with true it is a script run directly.
  EXPECT_EQ(LauncherCommand("Report1", false, folder),
            (Words{"\\opt\\tarvo\\zov.exe", "\\opt\\tarvo\\Castellan\\DocumentDesigner.zov", "\\opt\\tarvo\\Report1.etr", "exit"}));
  EXPECT_EQ(LauncherCommand("Sums", true, folder), (Words{"\\opt\\tarvo\\zov.exe", "\\opt\\tarvo\\Sums.zov"}));
  // What precedes "> " is dropped, and the rest may contain spaces.
  EXPECT_EQ(LauncherCommand("Next > Page 2", false, folder)->at(2), "\\opt\\tarvo\\Page 2.etr");
  // Names with separators, dots alone, quotes or control characters give no command at all, and
  // neither does an empty name, even one left over after "> ".
  for (const char* refused : {"..\\x", "a/b", "a\\b", "..", "say \"hi\"", "tab\there", "", "Next > "})
    EXPECT_EQ(LauncherCommand(refused, false, folder), std::nullopt) << refused;
}
