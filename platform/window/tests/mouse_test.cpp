// The window services of the mouse: input routed to windows (double clicks, capture, the
// buttons and keys held, the wheel), scroll bars and scrolling, cursors, the focus and popup
// menus.
#include "platform/base/clock.h"
#include "platform/base/lasterror.h"
#include "platform/desktop/locked_file.h"
#include "platform/testing/test_process.h"
#include "platform/threads/thread.h"
#include "platform/window/cursor.h"
#include "platform/window/focus.h"
#include "platform/window/mouse.h"
#include "platform/window/popup_menu.h"
#include "platform/window/scroll_bars.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

// Set while the program's static objects are built, before main and so before a test makes a
// window or a desktop file; the first test asserts that it succeeded.
static const bool privateDesktop = platform::testing::UsePrivateDesktop();

namespace {

// What RecordingProc was told, oldest first. It has no lock, and creation and destruction can add
// entries too, so a test clears it just before the calls it checks.
std::vector<std::string> sentLog;

// Sees messages that are sent, not the posted mouse input: these tests take posted messages from
// the queue and never dispatch them. Everything still goes on to DefWindowProc, so recording
// changes no behaviour.
LRESULT RecordingProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CAPTURECHANGED) sentLog.push_back("capturechanged " + std::to_string(hwnd));
  if (message == WM_SETFOCUS) sentLog.push_back("setfocus " + std::to_string(hwnd));
  if (message == WM_KILLFOCUS) sentLog.push_back("killfocus " + std::to_string(hwnd));
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// A window the mouse passes through, as a tip is.
LRESULT TransparentProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // This answer makes the input routing look for another window under the same screen point.
  if (message == WM_NCHITTEST) return HTTRANSPARENT;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Registers the three classes in its constructor. Make holds one static instance, so this happens
// once, at the first Make; a test that names a class directly must have called Make before.
struct Classes {
  Classes() {
    RegisterClass(WindowClass{"MousePlain", RecordingProc, 0});
    RegisterClass(WindowClass{"MouseDoubleClicks", RecordingProc, CS_DBLCLKS});
    RegisterClass(WindowClass{"MouseTransparent", TransparentProc, CS_DBLCLKS});
  }
};

// Makes a top-level window of 200 by 100. It is hidden unless the style holds WS_VISIBLE.
HWND Make(const char* className, int32_t x = 0, int32_t y = 0, uint32_t style = 0) {
  static Classes classes;
  return CreateWindowEx(0, className, "mouse", style, x, y, 200, 100, 0, 0, nullptr);
}

// The mouse messages waiting for the calling thread, taken.
std::vector<Message> TakeMouse() {
  // The filter leaves paint and other messages in the queue, so callers can check exact counts of
  // mouse messages.
  std::vector<Message> taken;
  Message m;
  while (PeekMessage(&m, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) taken.push_back(m);
  return taken;
}

// The point is in the client coordinates of hwnd, wherever the input ends up. The button is left
// at its default, which the tests see arrive as the left one.
void Post(HWND hwnd, MouseInput::Kind kind, Point at) { PostMouseInput(hwnd, {.kind = kind, .point = at}); }

// Leaves two messages in the queue, a press and a release, and no button held.
void Click(HWND hwnd, Point at) {
  Post(hwnd, MouseInput::Kind::kPress, at);
  Post(hwnd, MouseInput::Kind::kRelease, at);
}

// What a backend hears of its window.
class RecordingBackend : public WindowBackend {
 public:
  void Scrolled(HWND, int32_t dx, int32_t dy) override { scrolls.push_back({dx, dy}); }
  void CursorChanged(HWND, uint32_t cursor) override { cursors.push_back(cursor); }
  void ScrollBarChanged(HWND, int32_t bar, const ScrollInfo& info) override { bars.push_back({bar, info.pos}); }
  std::vector<Point> scrolls;
  std::vector<uint32_t> cursors;
  std::vector<Point> bars;  // (bar, position)
};

// WM_PAINT comes back for as long as a window has an invalid area, even with PM_REMOVE, so the
// area is validated here; otherwise the loop would not end.
void DrainAll() {
  Message m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
  }
}

}  // namespace

// Each case makes one full click at (10, 10) and then a second press, whose message shows whether
// the two were paired.
TEST(Mouse, ASecondPressIsADoubleClickOnlyForClassesThatAskSoonAndNearEnough) {
  ASSERT_TRUE(privateDesktop);
  struct Case {
    const char* className;
    Point second;
    int64_t laterMs;
    uint32_t expected;
  };
  // The distance limit lies between the second and fourth cases: 2 pixels off in both directions
  // still pairs, 3 pixels off in one does not. The last case is one millisecond past the time
  // limit.
  const Case cases[] = {
      {"MouseDoubleClicks", {10, 10}, 0, WM_LBUTTONDBLCLK},
      {"MouseDoubleClicks", {12, 8}, 0, WM_LBUTTONDBLCLK},
      {"MousePlain", {10, 10}, 0, WM_LBUTTONDOWN},
      {"MouseDoubleClicks", {13, 10}, 0, WM_LBUTTONDOWN},
      {"MouseDoubleClicks", {10, 10}, kDoubleClickMs + 1, WM_LBUTTONDOWN},
  };
  // With the clock fixed, the time between the presses is exactly laterMs, however slowly the test
  // runs. Cases with 0 ms also follow each other at the same instant, so a case's first press
  // shows that a press on the destroyed window before it does not count.
  FixClock(UnixTimeMicroseconds());
  for (const Case& c : cases) {
    HWND hwnd = Make(c.className);
    Click(hwnd, {10, 10});
    // The clock counts in microseconds, hence the factor of 1000.
    AdvanceClock(c.laterMs * 1000);
    Post(hwnd, MouseInput::Kind::kPress, c.second);
    std::vector<Message> got = TakeMouse();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, uint32_t{WM_LBUTTONDOWN});
    EXPECT_EQ(got[1].message, uint32_t{WM_LBUTTONUP});
    EXPECT_EQ(got[2].message, c.expected) << c.className << " at " << c.second.x << "," << c.second.y;
    // Lets go of the button and takes the message, so that the next case starts with nothing held
    // and an empty mouse queue.
    Post(hwnd, MouseInput::Kind::kRelease, c.second);
    TakeMouse();
    DestroyWindow(hwnd);
  }
  UseSystemClock();
  DrainAll();
}

// The third press is as near and as soon after the second as the second was after the first, yet
// it is a plain press: a press that completed a double click does not begin another. The clock is
// not fixed here, so the clicks rely on following each other quickly.
TEST(Mouse, TheClickAfterADoubleClickStartsAfresh) {
  HWND hwnd = Make("MouseDoubleClicks");
  Click(hwnd, {5, 5});
  Click(hwnd, {5, 5});
  Click(hwnd, {5, 5});
  std::vector<uint32_t> messages;
  for (const Message& m : TakeMouse()) messages.push_back(m.message);
  EXPECT_EQ(messages, (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                             WM_LBUTTONDOWN, WM_LBUTTONUP}));
  DestroyWindow(hwnd);
  DrainAll();
}

TEST(Mouse, AWindowTransparentToHitTestsLetsTheMouseThroughToTheWindowBeneath) {
  // Make has to come before the tip, because it also registers the MouseTransparent class that the
  // tip is created with.
  HWND earlier = Make("MousePlain", 0, 0, WS_VISIBLE);
  // Top-most: over the window made after it.
  HWND tip = CreateWindowEx(WS_EX_TOPMOST, "MouseTransparent", "tip", WS_POPUP | WS_VISIBLE, 50, 20, 40, 20, 0, 0,
                            nullptr);
  HWND later = Make("MousePlain", 80, 0, WS_VISIBLE);
  DrainAll();
  // The tip's corner is at (50, 20) on the screen. Its point (35, 5) is (85, 25) there, which both
  // plain windows cover; the later one lies on top and has its corner at (80, 0), so it gets (5,
  // 25).
  struct Case {
    Point at;  // on the tip
    HWND beneath;
    Point client;
  } cases[] = {
      {{5, 5}, earlier, {55, 25}},
      {{35, 5}, later, {5, 25}},
  };
  for (const Case& c : cases) {
    Click(tip, c.at);
    std::vector<Message> got = TakeMouse();
    ASSERT_EQ(got.size(), 2u) << c.at.x;
    for (const Message& m : got) {
      EXPECT_EQ(m.hwnd, c.beneath) << c.at.x;
      EXPECT_EQ((Point{XOfLParam(m.lParam), YOfLParam(m.lParam)}), c.client) << c.at.x;
    }
  }
  // Over nothing of ours the input falls on the desktop.
  MoveWindow(tip, 500, 500, 40, 20, false);
  // The point is now (505, 505) on the screen, outside both plain windows, so no window of this
  // thread gets the click.
  Click(tip, {5, 5});
  EXPECT_TRUE(TakeMouse().empty());
  DestroyWindow(tip);
  DestroyWindow(earlier);
  DestroyWindow(later);
  DrainAll();
}

TEST(Mouse, CaptureSendsTheThreadsInputToTheCapturingWindow) {
  HWND a = Make("MousePlain", 0, 0);
  HWND b = Make("MousePlain", 300, 20);
  sentLog.clear();
  // The answer is the window that held the capture before, 0 for none. With no earlier holder
  // there is nobody to tell, so this call adds nothing to the log.
  EXPECT_EQ(SetCapture(a), 0u);
  EXPECT_EQ(GetCapture(), a);
  Post(b, MouseInput::Kind::kMove, {10, 10});
  std::vector<Message> got = TakeMouse();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, a);
  // The input was given at (10, 10) in b, whose corner is at (300, 20), and a has its corner at
  // (0, 0): 300 + 10 and 20 + 10.
  EXPECT_EQ(XOfLParam(got[0].lParam), 310);  // b's point in a's client coordinates
  EXPECT_EQ(YOfLParam(got[0].lParam), 30);
  // Capture changes who gets the input, not which window the pointer is over.
  EXPECT_EQ(PointerWindow(), b);

  // The loser is told in both ways of losing the capture: a when b takes it, b when it is
  // released.
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(sentLog, (std::vector<std::string>{"capturechanged " + std::to_string(a), "capturechanged " + std::to_string(b)}));
  EXPECT_EQ(GetCapture(), 0u);
  Post(b, MouseInput::Kind::kMove, {1, 2});
  got = TakeMouse();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, b);
  DestroyWindow(a);
  DestroyWindow(b);
  DrainAll();
}

TEST(Mouse, ButtonsAndKeysHeldRideInWParamAndTheWheelCarriesItsDeltaAndScreenPoint) {
  HWND hwnd = Make("MousePlain", 50, 60);
  // The keys given here are just the modifiers. The bit for the button in wParam is added from the
  // buttons held, this press included.
  PostMouseInput(hwnd, {.kind = MouseInput::Kind::kPress, .button = MouseButton::kRight, .point = {5, 5}, .keys = MK_SHIFT});
  // The state changes when the input is posted, before its message is taken from the queue.
  EXPECT_NE(GetAsyncKeyState(VK_RBUTTON) & 0x8000, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
  PostMouseInput(hwnd, {.kind = MouseInput::Kind::kWheel, .point = {5, 5}, .wheelDelta = -240, .keys = MK_CONTROL});
  PostMouseInput(hwnd, {.kind = MouseInput::Kind::kRelease, .button = MouseButton::kRight, .point = {5, 5}});
  EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), 0);
  std::vector<Message> got = TakeMouse();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, uint32_t{WM_RBUTTONDOWN});
  EXPECT_EQ(got[0].wParam, WPARAM{MK_RBUTTON | MK_SHIFT});
  EXPECT_EQ(got[1].message, uint32_t{WM_MOUSEWHEEL});
  EXPECT_EQ(WheelDeltaOf(got[1].wParam), -240);
  // The right button is still held from the press, but Shift is not remembered: the modifiers are
  // those of this input alone.
  EXPECT_EQ(LoWord(got[1].wParam), uint32_t{MK_RBUTTON | MK_CONTROL});
  // Wheel messages carry screen coordinates, unlike the presses: 50 + 5 and 60 + 5.
  EXPECT_EQ(XOfLParam(got[1].lParam), 55);
  EXPECT_EQ(YOfLParam(got[1].lParam), 65);
  EXPECT_EQ(got[2].message, uint32_t{WM_RBUTTONUP});
  // A release no longer counts its own button as held.
  EXPECT_EQ(got[2].wParam, WPARAM{0});
  Point at;
  GetCursorPos(&at);
  EXPECT_EQ(at, (Point{55, 65}));
  DestroyWindow(hwnd);
  DrainAll();
}

TEST(ScrollBars, AWindowWithTheStyleHasTheRangeZeroToAHundredAndThePositionStaysInIt) {
  HWND bars = Make("MousePlain", 0, 0, WS_VSCROLL);
  int32_t min = -1, max = -1;
  ASSERT_TRUE(GetScrollRange(bars, SB_VERT, &min, &max));
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 100);
  // Without WS_HSCROLL the call still succeeds, with a range that ends at 0.
  ASSERT_TRUE(GetScrollRange(bars, SB_HORZ, &min, &max));
  EXPECT_EQ(max, 0);

  auto backend = std::make_shared<RecordingBackend>();
  SetWindowBackend(bars, backend);
  ScrollInfo page;
  // The mask limits the change to the page size; range and position stay as they were.
  page.mask = SIF_PAGE;
  page.page = 10;
  SetScrollInfo(bars, SB_VERT, page);
  // Setting answers the position before the call. The 95 is cut to 100 - 10 + 1 = 91, the last
  // position at which a full page still fits in the range.
  EXPECT_EQ(SetScrollPos(bars, SB_VERT, 95), 0);
  EXPECT_EQ(GetScrollPos(bars, SB_VERT), 91);  // the range's end less the page, plus one
  EXPECT_EQ(SetScrollPos(bars, SB_VERT, -3), 91);
  EXPECT_EQ(GetScrollPos(bars, SB_VERT), 0);
  // The backend hears the position after clamping, 0, and not the -3 that was asked for.
  EXPECT_EQ(backend->bars.back(), (Point{SB_VERT, 0}));
  EXPECT_FALSE(GetScrollRange(0x7FFFFFF0, SB_VERT, &min, &max));
  DestroyWindow(bars);
  DrainAll();
}

TEST(ScrollBars, ScrollingMovesThePictureAndThePaintWaitingAndLeavesTheUncoveredStrip) {
  HWND hwnd = Make("MousePlain");
  auto backend = std::make_shared<RecordingBackend>();
  SetWindowBackend(hwnd, backend);
  DrainAll();
  // Start with nothing to paint, so that the update area below comes from this test's calls alone.
  ValidateRect(hwnd, nullptr);
  Rect waiting{10, 10, 20, 20};
  InvalidateRect(hwnd, &waiting, false);
  // The waiting square becomes (10, 5, 20, 15) and the uncovered strip is (0, 95, 200, 100). One
  // rectangle is kept around both, which gives (0, 5, 200, 100).
  ASSERT_TRUE(ScrollWindowEx(hwnd, 0, -5, SW_INVALIDATE | SW_ERASE));
  EXPECT_EQ(backend->scrolls, (std::vector<Point>{{0, -5}}));
  // The waiting square moved up by 5; the bottom 5 rows wait as well.
  EXPECT_EQ(GetUpdateRect(hwnd), (Rect{0, 5, 200, 100}));
  ValidateRect(hwnd, nullptr);
  ASSERT_TRUE(ScrollWindowEx(hwnd, 7, 0, 0));
  EXPECT_EQ(GetUpdateRect(hwnd), std::nullopt);  // without SW_INVALIDATE nothing waits
  DestroyWindow(hwnd);
  DrainAll();
}

TEST(Cursors, SystemAndProgramCursorsLoadAndTheThreadsCursorReachesItsWindows) {
  EXPECT_EQ(LoadCursor(IDC_IBEAM), uint32_t{IDC_IBEAM});
  EXPECT_EQ(LoadCursor(kHandCursorResource), uint32_t{kHandCursorResource});
  // An unknown id answers 0 and leaves its reason in the last error.
  EXPECT_EQ(LoadCursor(999), 0u);
  EXPECT_EQ(GetLastError(), 1814u);
  HWND hwnd = Make("MousePlain");
  auto backend = std::make_shared<RecordingBackend>();
  SetWindowBackend(hwnd, backend);
  // Sets a known cursor first, so that the next call has a definite previous one to answer.
  SetCursor(LoadCursor(IDC_ARROW));
  EXPECT_EQ(SetCursor(LoadCursor(IDC_WAIT)), uint32_t{IDC_ARROW});
  EXPECT_EQ(GetCursor(), uint32_t{IDC_WAIT});
  EXPECT_EQ(WindowCursor(hwnd), uint32_t{IDC_WAIT});
  EXPECT_EQ(backend->cursors.back(), uint32_t{IDC_WAIT});
  DestroyWindow(hwnd);
  DrainAll();
}

TEST(Focus, TakingTheFocusTellsTheWindowThatLosesIt) {
  HWND a = Make("MousePlain");
  HWND b = Make("MousePlain");
  SetFocus(a);
  // Drops what giving the focus to a recorded; the log then holds just the change from a to b.
  sentLog.clear();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(SetFocus(b), b);  // no change, no messages
  EXPECT_EQ(sentLog, (std::vector<std::string>{"killfocus " + std::to_string(a), "setfocus " + std::to_string(b)}));
  DestroyWindow(a);
  DestroyWindow(b);
  DrainAll();
}

TEST(PopupMenus, WhereNobodySeesThemTheyAreDismissed) {
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 1, "&Copy");
  // With TPM_RETURNCMD the answer is the id of the chosen item, and 0 means that none was chosen.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0), 0);
  EXPECT_TRUE(DestroyMenu(menu));
  // The handle is dead after DestroyMenu, so adding to it fails.
  EXPECT_FALSE(AppendMenu(menu, MF_STRING, 2, "&Open"));
}

TEST(PopupMenus, AMenuLeftOpenByThePolicyAnswersTheItemChosenAndNeverAGreyedOne) {
  // The rule has to be in place before the menu is tracked, or the menu is dismissed at once as in
  // the test above.
  std::string policy = DesktopPath("box-policy");
  std::ofstream(policy) << "caption popup menu => open\n";
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 1, "&Copy");
  // A separator counts as an item, which is why four are listed below and "&Open" is at index 3.
  AppendMenu(menu, MF_SEPARATOR, 0, "");
  AppendMenu(menu, MF_GRAYED, 3, "&Later");
  AppendMenu(menu, MF_STRING, 2, "&Open");
  // Starts at -1 because 0 is a real answer, that of a dismissed menu.
  std::atomic<int32_t> chosen{-1};
  // Tracking blocks until the menu is answered, so it runs on a thread of its own while this one
  // plays the user.
  auto tracker = Thread::Start([&]() -> uint32_t {
    chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0);
    return 0;
  });
  std::vector<OpenPopupMenu> open;
  // Waits for the menu to appear, for 2000 rounds of 5 ms or about ten seconds at most.
  for (int i = 0; i < 2000 && open.empty(); ++i) {
    open = OpenPopupMenus();
    if (open.empty()) Sleep(5);
  }
  ASSERT_EQ(open.size(), 1u);
  ASSERT_EQ(open[0].items.size(), 4u);
  EXPECT_EQ(open[0].items[3].text, "&Open");
  // The greyed item is tried first. Had it been accepted, the menu would have ended with 3 before
  // the next message counted.
  PostMessage(open[0].hwnd, WM_COMMAND, 3, 0);
  PostMessage(open[0].hwnd, WM_COMMAND, 2, 0);
  // The thread uses the locals of this test by reference and writes the answer, so it must have
  // ended before either is touched.
  WaitFor(*tracker, kInfinite);
  EXPECT_EQ(chosen, 2);
  DestroyMenu(menu);
  // The rule would otherwise stay on this desktop and leave open the menus of tests that run
  // later.
  std::remove(policy.c_str());
}
