// The window's own commands and private messages: messages whose work involves addresses
// are done only when they come through the request channel, a child's exit request reaches
// its script, the display toggles, the fax dialog's page range, and find.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/files/tests/scratch.h"
#include "platform/testing/test_process.h"
#include "platform/desktop/atoms.h"
#include "platform/window/cursor.h"
#include "platform/window/window.h"
#include "zov/window/caret.h"
#include "zov/window/child_controls.h"
#include "zov/window/display_list.h"
#include "zov/window/fax_document.h"
#include "zov/window/input_queues.h"
#include "zov/window/scrolling.h"
#include "zov/window/tests/window_fixture.h"
#include "zov/window/twids.h"
#include "zov/window/window_commands.h"
#include "zov/window/window_requests.h"
#include "zov/window/window_thread.h"
#include "zov/window/windows.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

// Posting returns before the window thread has handled the command, so a caller must use WaitIdle
// or TakeCommand before it checks the effect.
void PostCommand(OWindow* w, int32_t id) { platform::PostMessage(w->hwnd, platform::WM_COMMAND, static_cast<uint32_t>(id), 0); }

// The order matters: the window is closed while its record is still linked, and the record is
// given up last.
void Close(OWindow* w) {
  CloseOWindow(w);
  UnlinkOWindow(w);
}

}  // namespace

TEST(PrivateMessages, AddressesFromOutsideTheChannelAreNeverFollowed) {
  ASSERT_TRUE(private_desktop);
  OWindow* w = CreateOWindow("Requests", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  // Each row is a message number with a wParam. The lParam is a made-up value given at the calls
  // below.
  struct Case {
    uint32_t message;
    platform::WPARAM wParam;
  };
  // Parameters a careless or hostile sender might give: what would be a function, an item,
  // a control's description, a point or a rectangle.
  const Case cases[] = {
      {kMsgCallFunction, 0xDEADBEEF}, {kMsgFaxService, 0x1000}, {kMsgFieldCaret, 0x42},
      {kMsgDeleteObject, 0x10},       {kMsgEmbedBrowser, 0x20}, {kMsgSpellCheck, 0x30},
      {kMsgFocusField, 0x40},         {kMsgCreateControl, 0x50}, {kMsgRemoveItem, 0x60},
      {kMsgColumnLayout, 3},          {kMsgRemoveItems, 2},     {kMsgRemoveItems, 4},
  };
  for (const Case& c : cases) {
    // A sent message runs to its end before the call returns, so a refusal shows directly as the
    // result 0.
    EXPECT_EQ(platform::SendMessage(w->hwnd, c.message, c.wParam, 0x7FFF0123), 0) << c.message;
    // For a posted message, true only means that it was queued. Whether it did harm shows after
    // WaitIdle, when the window must still exist.
    EXPECT_TRUE(platform::PostMessage(w->hwnd, c.message, c.wParam, 0x12345678)) << c.message;
  }
  WaitIdle();
  EXPECT_TRUE(platform::IsWindow(w->hwnd));

  // The interpreter's own request is done on the window thread, with its result.
  uint32_t thread = 0;
  // The sender waits for the function and gets its return value. That is why the lambda can
  // capture a local by reference and the thread id can be read right afterwards.
  EXPECT_EQ(SendWindowRequest(w, kMsgCallFunction, [&thread] {
              thread = platform::CurrentThreadId();
              return 77;
            }),
            77);
  // The function must have run on the thread that owns the window, not on the test's own thread.
  EXPECT_EQ(thread, platform::GetWindowThreadProcessId(w->hwnd, nullptr));
  bool posted = false;
  // The posted request may run after this call returns, so the captured flag has to stay alive,
  // and must not be read, until WaitIdle is through.
  EXPECT_TRUE(PostWindowRequest(w, kMsgColumnLayout, [&posted] {
    posted = true;
    return 0;
  }));
  WaitIdle();
  EXPECT_TRUE(posted);
  Close(w);
}

TEST(PrivateMessages, RemovalByIdStaysOpenToEverySender) {
  ASSERT_TRUE(private_desktop);
  OWindow* w = CreateOWindow("Removal", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  SetCurrentOutputWindow(w);
  // AddRectItem takes over the window's current mouse_id, so the two rectangles, alike in size and
  // position, differ by the ids 5 and 6.
  w->mouse_id = 5;
  AddRectItem(w, 1200, 1200);
  w->mouse_id = 6;
  AddRectItem(w, 1200, 1200);
  // kRemoveById carries a plain number in lParam, not an address, so an ordinary SendMessage may
  // ask for it. The call is synchronous, so the list can be checked without WaitIdle.
  platform::SendMessage(w->hwnd, kMsgRemoveItems, kRemoveById, 5);
  {
    // The window thread also uses the display list, so it is read under the lock. The block ends
    // the lock before the window is closed.
    DisplayLock lock(w);
    ASSERT_NE(w->cells, nullptr);
    ASSERT_NE(w->cells->items, nullptr);
    EXPECT_EQ(w->cells->items->mouse_id, 6);
    // With no next item, the one with id 6 is the only item left: the other was removed and
    // nothing was added.
    EXPECT_EQ(w->cells->items->next, nullptr);
  }
  // The current output window is cleared first so that it does not go on naming a window that is
  // closed.
  SetCurrentOutputWindow(nullptr);
  Close(w);
}

TEST(ExitCommand, AChildReportsTheRequestAndClosesUnlessItStaysOpen) {
  ASSERT_TRUE(private_desktop);
  OWindow* top = CreateOWindow("Top", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  OWindow* child = CreateOWindow("Child", 0, kWfChild, 0, 0, 0, 0, 0, 0, top);
  platform::PostMessage(child->hwnd, platform::WM_CLOSE, 0, 0);
  // The close request reaches the child's script as command -1.
  EXPECT_EQ(TakeCommand(child), -1);
  // This child closes by itself, so the test waits for its thread to end before it reads the
  // destroyed flag. Only unlinking is left to do, hence no call to Close.
  WaitOWindowThread(child);
  EXPECT_TRUE(child->flags & kWfDestroyed);
  UnlinkOWindow(child);

  OWindow* stays = CreateOWindow("Stays", 0, kWfChild, 0, kWf3ChildStaysOpen, 0, 0, 0, 0, top);
  platform::PostMessage(stays->hwnd, platform::WM_CLOSE, 0, 0);
  EXPECT_EQ(TakeCommand(stays), -1);
  // This child's thread goes on running, so the test waits for it to become idle. Waiting for the
  // thread to end would not return.
  WaitIdle();
  EXPECT_TRUE(platform::IsWindow(stays->hwnd));
  EXPECT_FALSE(stays->flags & kWfClosing);
  // The child is closed before the parent it was created under.
  Close(stays);
  Close(top);
}

TEST(ExitCommand, ClosingAWindowThatHidesOnCloseOnlyHidesIt) {
  ASSERT_TRUE(private_desktop);
  // The window is created visible so that the later check proves a change from shown to hidden.
  OWindow* w = CreateOWindow("Hides", platform::SW_SHOW, 0, kWf2CloseHides, 0, 0, 0, 0, 0, nullptr);
  ASSERT_TRUE(platform::IsWindowVisible(w->hwnd));
  platform::SendMessage(w->hwnd, platform::WM_CLOSE, 0, 0);
  WaitIdle();
  EXPECT_TRUE(platform::IsWindow(w->hwnd));
  EXPECT_FALSE(platform::IsWindowVisible(w->hwnd));
  // Unlike the child's close request, hiding leaves nothing in the command queue, so the script is
  // not told to exit.
  EXPECT_EQ(QueuedBytes(w->command_queue), 0);
  Close(w);
}

TEST(WindowCommands, TheWindowsOwnCommandsNeverReachTheScriptAndToggleFlipsTheDisplay) {
  ASSERT_TRUE(private_desktop);
  OWindow* w = CreateOWindow("Toggle", platform::SW_SHOW, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_TRUE(platform::IsWindowVisible(w->hwnd));
  // The same command is posted twice with a wait between. Without the wait, the hidden state in
  // the middle could not be observed.
  PostCommand(w, kCommandToggleDisplay);
  WaitIdle();
  EXPECT_FALSE(platform::IsWindowVisible(w->hwnd));
  PostCommand(w, kCommandToggleDisplay);
  WaitIdle();
  EXPECT_TRUE(platform::IsWindowVisible(w->hwnd));
  // Find and Print (their dialogs cancelled where nobody sees them) are no commands of the
  // script's.
  for (int32_t id : {101, 103}) PostCommand(w, id);
  PostCommand(w, 42);
  EXPECT_EQ(TakeCommand(w), 42);
  Close(w);
}

TEST(FaxDocument, ThePageRangeIsOrderedLimitedAndChecked) {
  // The document has 12 pages in each row. "12-5" is put in order as 5 to 12, the upper end of
  // "9-99" is cut to 12, and "40" has both ends cut to 12. A missing end, as in "4-" or "-3", is
  // refused, not filled in.
  struct Case {
    const char* typed;
    bool valid;
    int32_t first, last;
  } cases[] = {
      {"12-5", true, 5, 12}, {"5-12", true, 5, 12}, {"3", true, 3, 3},   {" 2 - 4", true, 2, 4},
      {"40", true, 12, 12},  {"9-99", true, 9, 12}, {"0", false, 0, 0},  {"-", false, 0, 0},
      {"", false, 0, 0},     {"abc", false, 0, 0},  {"4-", false, 0, 0}, {"-3", false, 0, 0},
  };
  for (const Case& c : cases) {
    PageRange range;
    EXPECT_EQ(ParsePageRange(c.typed, 12, &range), c.valid) << c.typed;
    // After a refusal the range's contents are not part of what is tested.
    if (!c.valid) continue;
    EXPECT_EQ(range.first, c.first) << c.typed;
    EXPECT_EQ(range.last, c.last) << c.typed;
  }
  PageRange range;
  // 70000 lies within the 80000 pages given here and is still refused, so the page count is not
  // the only upper limit.
  EXPECT_FALSE(ParsePageRange("70000", 80000, &range));
}

TEST(FindCommand, FindsTheNextTextItemAndScrollsItAnInchBelowTheTop) {
  ASSERT_TRUE(private_desktop);
  ScratchFolder folder;
  // The rule answers the Find dialog by its caption: it enters "total" and presses OK, so the test
  // runs without a user.
  folder.Write("policy", "caption Find => ok | text=total\n");
  setenv("TARVO_BOX_POLICY", (folder / "policy").c_str(), 1);
  OWindow* w = CreateOWindow("Find", platform::SW_SHOW, 0, 0, 0, 0, 0, 0, 0, nullptr);
  SetCurrentOutputWindow(w);
  const struct {
    int32_t y;
    const char* text;
  } lines[] = {{1200, "Heading"}, {6000, "Sub-Total 12"}, {9000, "Other"}, {12000, "Grand TOTAL 30"}};
  for (const auto& line : lines) {
    w->current_x = 1200;
    w->current_y = line.y;
    AddTextItem(w, line.text);
  }
  // The window thread sets the selection, so the pointer is read under the lock. The text is
  // returned as a copy and stays usable after the lock is released. No selection gives an empty
  // string.
  auto selected = [w] {
    DisplayLock lock(w);
    return w->selected_text_item ? std::get<TextData>(w->selected_text_item->data).text : std::string();
  };

  PostCommand(w, kCommandFind);
  WaitIdle();
  EXPECT_EQ(selected(), "Sub-Total 12");
  // The match ignores case: "total" is found in "Sub-Total 12" after the four characters "Sub-",
  // and its length is 5.
  EXPECT_EQ(w->selected_start, 4);
  EXPECT_EQ(w->selected_length, 5);
  // dpi_y is one inch in pixels. At 96 dots an inch the item lies at 480 pixels, so the window
  // scrolls to 384.
  EXPECT_EQ(w->scroll_y, TwidsToPixelsY(w, 6000) - w->dpi_y);

  // The second search goes on from the current hit: it passes "Other" and takes the line at 12000
  // twids.
  PostCommand(w, kCommandFind);
  WaitIdle();
  EXPECT_EQ(selected(), "Grand TOTAL 30");
  EXPECT_EQ(w->scroll_y, TwidsToPixelsY(w, 12000) - w->dpi_y);

  // No further hit: the selection goes, and the dialog with it, and the box says so.
  ::testing::internal::CaptureStderr();
  PostCommand(w, kCommandFind);
  WaitIdle();
  platform::testing::ShownBox box = platform::testing::FirstShownBox(::testing::internal::GetCapturedStderr());
  // The trailing blanks belong to the caption and are compared exactly.
  EXPECT_EQ(box.caption, "Find . . .                 ");
  EXPECT_EQ(box.text, "String not found");
  EXPECT_EQ(selected(), "");
  EXPECT_EQ(w->find_dialog, 0u);
  // The variable belongs to the whole process, so it is removed to keep the prepared answer from
  // later tests.
  unsetenv("TARVO_BOX_POLICY");
  SetCurrentOutputWindow(nullptr);
  Close(w);
}

TEST(PrivateMessages, PlainNumbersScrollTheWindowAndSetItsState) {
  ASSERT_TRUE(private_desktop);
  OWindow* w = CreateOWindow("State", platform::SW_SHOW, 0, 0, 0, 0, 0, 0, 0, nullptr);
  // wParam is the horizontal distance and lParam the vertical one, in pixels. The messages in this
  // test are sent, not posted, so each field can be read at once.
  platform::SendMessage(w->hwnd, kMsgScrollBy, 10, 20);
  EXPECT_EQ(w->scroll_x, 10);
  EXPECT_EQ(w->scroll_y, 20);
  platform::SendMessage(w->hwnd, kMsgShiftPicture, 5, 5);  // the picture moves, the origin stays
  EXPECT_EQ(w->scroll_x, 10);
  EXPECT_EQ(w->scroll_y, 20);
  platform::SendMessage(w->hwnd, kMsgScrollToOrigin, 0, 0);
  EXPECT_EQ(w->scroll_x, 0);
  EXPECT_EQ(w->scroll_y, 0);

  // The number in wParam becomes the background colour.
  platform::SendMessage(w->hwnd, 32794, 0x0000FF, 0);
  EXPECT_EQ(w->background, 0x0000FFu);

  // The system assigns the number for this name at run time, so it has to be looked up. On
  // Windows, answering 1 to this message stops AutoPlay.
  const uint32_t cancel_autoplay = platform::RegisterWindowMessage("QueryCancelAutoPlay");
  platform::SendMessage(w->hwnd, 32824, 1, 0);
  EXPECT_EQ(platform::SendMessage(w->hwnd, cancel_autoplay, 0, 0), 1);
  platform::SendMessage(w->hwnd, 32824, 0, 0);
  EXPECT_EQ(platform::SendMessage(w->hwnd, cancel_autoplay, 0, 0), 0);

  // 1 turns the wait cursor on and 0 turns it off. The cursor and the flag are both checked
  // because they must change together.
  platform::SendMessage(w->hwnd, 32823, 1, 0);
  EXPECT_EQ(platform::WindowCursor(w->hwnd), platform::LoadCursor(platform::IDC_WAIT));
  EXPECT_TRUE(w->flags2 & kWf2WaitCursor);
  platform::SendMessage(w->hwnd, 32823, 0, 0);
  EXPECT_NE(platform::WindowCursor(w->hwnd), platform::LoadCursor(platform::IDC_WAIT));
  EXPECT_FALSE(w->flags2 & kWf2WaitCursor);
  Close(w);
}
