// The standard controls on a headless parent: typing, selections and their messages,
// notifications, painting into the parent's picture, mouse routing, lists, the rich edit's
// formats and RTF, and the dialog keys.
#include "platform/window/controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/window_surface.h"
#include "platform/testing/test_process.h"
#include "platform/window/focus.h"
#include "platform/window/keyboard.h"
#include "platform/window/mouse.h"
#include "platform/window/surface_backend.h"
#include "platform/window/window.h"

using namespace platform;

// Initialised before main runs, so the call is made before the first test creates a window.
static const bool privateDesktop = platform::testing::UsePrivateDesktop();

namespace {

constexpr Colour kParentColour = MakeColour(0, 128, 0);

// Global because ParentProc is a plain function with no fixture to reach. SetUp empties it, and a
// test that cares only about later codes clears it again midway.
std::vector<std::pair<uint32_t, uint32_t>> notifications;  // (id, code) of WM_COMMAND

// Stands in for an application window: it records each WM_COMMAND and still passes it on to
// DefWindowProc, and it paints its background in the one colour that countInk treats as empty.
LRESULT ParentProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) notifications.emplace_back(LoWord(wParam), HiWord(wParam));
  if (message == WM_PAINT) {
    PaintInfo paint = BeginPaint(hwnd);
    WindowDC dc(hwnd, paint.area);
    // Only the area BeginPaint hands back is filled. EndPaint follows even when there is no valid
    // picture to draw on, so that every BeginPaint is matched.
    if (dc.valid()) dc.dc().FillRect(paint.area, Brush{kBsSolid, kParentColour, 0});
    EndPaint(hwnd);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Runs the queue dry and returns instead of waiting for more. TranslateMessage has to come before
// the dispatch, since it makes the WM_CHAR messages the edits type from; the same loop then picks
// those up.
void Pump() {
  Message m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(m);
    DispatchMessage(m);
  }
}

// A parent window with a headless picture, and its controls.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static local, so the class is registered once for the process although SetUp runs before
    // every test.
    static bool registered = RegisterClass(WindowClass{"ControlParent", ParentProc, 0});
    (void)registered;
    notifications.clear();
    surface_ = std::make_unique<WindowSurface>(MakeHeadlessScreen(), 400, 300, kParentColour);
    parent_ = CreateWindowEx(0, "ControlParent", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0, 0, nullptr);
    // The backend holds a bare pointer to surface_, so the surface must outlive the window. It is
    // attached before ShowWindow so that the first paint already has a picture to go to.
    SetWindowBackend(parent_, std::make_shared<SurfaceWindowBackend>(surface_.get()));
    ShowWindow(parent_, SW_SHOW);
    Pump();
  }
  // Runs while surface_ still exists, so the window and its controls are gone before the picture
  // they paint into is freed.
  void TearDown() override {
    DestroyWindow(parent_);
    Pump();
  }

  // The rectangle holds edges in the parent's coordinates, not a size: the default {10, 10, 160,
  // 34} makes a control 150 wide and 24 high. The queue is emptied before returning, so creation
  // messages don't mix with what a test does next.
  HWND Make(const char* cls, const std::string& text, uint32_t style, int64_t id, Rect r = {10, 10, 160, 34}) {
    HWND h = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.Width(), r.Height(), parent_, id,
                            nullptr);
    Pump();
    return h;
  }

  void Type(HWND h, const std::string& text) {
    InjectText(h, text);
    Pump();
  }
  void Key(HWND h, uint32_t vk) {
    InjectKey(h, vk, 0);
    Pump();
  }
  // The point is relative to the window given. Tests pass parent_ with parent coordinates, which
  // leaves finding the child under the pointer to the mouse routing.
  void Click(HWND h, Point at) {
    PostMouseInput(h, {.kind = MouseInput::Kind::kPress, .point = at});
    PostMouseInput(h, {.kind = MouseInput::Kind::kRelease, .point = at});
    Pump();
  }
  // Keeps the order of arrival and any repeats, so tests can compare whole sequences of codes for
  // one control.
  std::vector<uint32_t> CodesFor(uint32_t id) {
    std::vector<uint32_t> codes;
    for (auto [i, code] : notifications)
      if (i == id) codes.push_back(code);
    return codes;
  }

  std::unique_ptr<WindowSurface> surface_;
  HWND parent_ = 0;
};

TEST_F(Controls, SystemClassesExistAndACopyWithItsOwnProcedureStillEdits) {
  WindowClass edit;
  // The lookup ignores case: "edit" finds the class whose stored name is "EDIT".
  ASSERT_TRUE(GetClassInfo("edit", &edit));
  EXPECT_EQ(edit.name, "EDIT");
  for (const char* name : {"BUTTON", "STATIC", "LISTBOX", "COMBOBOX", "RichEdit20A"}) {
    WindowClass found;
    EXPECT_TRUE(GetClassInfo(name, &found)) << name;
  }
  WindowClass missing;
  EXPECT_FALSE(GetClassInfo("NOSUCH", &missing));
  EXPECT_EQ(GetLastError(), kErrorClassDoesNotExist);

  // Both are static because the replacement procedure must be a lambda without captures to convert
  // to a WindowProc; it can still reach statics.
  static WindowProc systemEdit = edit.proc;
  static int tabsSwallowed = 0;
  WindowClass copy = edit;
  copy.name = "COPIEDEDIT";
  copy.proc = [](HWND h, uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
    // The comma counts the Tab and then returns 0, so the character never gets to the system
    // procedure. Everything else is handed on, which is why "a" and "b" still appear.
    if (m == WM_CHAR && w == '\t') return ++tabsSwallowed, 0;
    return CallWindowProc(systemEdit, h, m, w, l);
  };
  ASSERT_TRUE(RegisterClass(copy));
  // Multi-line on purpose: a single-line edit drops Tab by itself, and the text "ab" would then
  // say nothing about the replacement procedure.
  HWND h = Make("COPIEDEDIT", "", ES_MULTILINE, 5);
  Type(h, "a\tb");
  EXPECT_EQ(GetWindowText(h), "ab");
  EXPECT_EQ(tabsSwallowed, 1);
}

TEST_F(Controls, TypingFollowsTheEditStyles) {
  struct Case {
    uint32_t style;
    std::string typed;
    std::string text;
  } cases[] = {
      {0, "ab\bc", "ac"},
      {0, "a\rb\tc", "abc"},  // a single line takes neither Enter nor Tab
      {ES_MULTILINE, "a\rb", "a\r\nb"},
      {ES_MULTILINE, "a\r\b", "a"},  // Backspace takes the whole line break
      {ES_NUMBER, "1a2", "12"},
      {ES_UPPERCASE, "ab", "AB"},
      {ES_READONLY, "ab", "x"},
  };
  for (const Case& c : cases) {
    // The read-only edit starts with "x", and the next line selects it. Were typing let through,
    // it would replace the "x", so finding it unchanged shows that the keys were refused.
    HWND h = Make(kEditClass, c.style & ES_READONLY ? "x" : "", c.style, 7);
    SendMessage(h, EM_SETSEL, 0, -1);
    Type(h, c.typed);
    EXPECT_EQ(GetWindowText(h), c.text) << c.typed;
    // Every case uses the id 7 and the same place in the parent, so the old edit goes before the
    // next is made.
    DestroyWindow(h);
  }
}

TEST_F(Controls, EditSelectionMessagesAndKeysWorkOnTheText) {
  HWND h = Make(kEditClass, "hello", 0, 7);
  // Positions lie between characters, the end not included: 1 to 3 in "hello" is "el". Replacing
  // it with "EY" gives "hEYlo".
  SendMessage(h, EM_SETSEL, 1, 3);
  uint32_t start = 0, end = 0;
  SendMessage(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 3u);
  SendMessage(h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("EY"));
  EXPECT_EQ(GetWindowText(h), "hEYlo");
  Key(h, VK_HOME);
  // Key always passes no modifiers, so the shifted key is injected directly. From Home,
  // Shift+Right selects "h"; Delete removes it, leaving "EYlo", and End puts the caret where "!"
  // is wanted.
  InjectKey(h, VK_RIGHT, MK_SHIFT);
  Pump();
  SendMessage(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end - start, 1u);  // Shift stretches the selection
  Key(h, VK_DELETE);
  Key(h, VK_END);
  Type(h, "!");
  EXPECT_EQ(GetWindowText(h), "EYlo!");
  SetFocus(h);
  Type(parent_, "?");  // keys for the parent go to its child that has the focus
  EXPECT_EQ(GetWindowText(h), "EYlo!?");
  EXPECT_EQ(SendMessage(h, EM_GETMODIFY, 0, 0), 1);
  // Each change tells the parent: the update, then the change.
  std::vector<uint32_t> codes = CodesFor(7);
  // Stops the test before size() - 2 could wrap below zero on a short list.
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[codes.size() - 2], EN_UPDATE);
  EXPECT_EQ(codes.back(), EN_CHANGE);

  HWND lines = Make(kEditClass, "one\r\ntwo\r\nthree", ES_MULTILINE, 8, {10, 40, 160, 120});
  EXPECT_EQ(SendMessage(lines, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(lines, EM_LINEINDEX, 2, 0), 10);
  // The argument is a character index, not a line number: 6 falls inside "two", whose length
  // without the break is 3.
  EXPECT_EQ(SendMessage(lines, EM_LINELENGTH, 6, 0), 3);
  EXPECT_EQ(SendMessage(lines, EM_LINEFROMCHAR, 11, 0), 2);
  // An empty selection just places the caret, here after the "o" of the first line. Down keeps
  // that column, so the dash lands after the "t" of "two".
  SendMessage(lines, EM_SETSEL, 1, 1);
  SetFocus(lines);
  Key(lines, VK_DOWN);
  Type(lines, "-");
  EXPECT_EQ(GetWindowText(lines), "one\r\nt-wo\r\nthree");
}

TEST_F(Controls, AControlPaintsIntoItsParentsPictureAndLeavesItWhenHidden) {
  HWND h = Make(kEditClass, "WWWW", WS_BORDER, 7, {20, 20, 120, 44});
  // Takes a fresh snapshot on each call and counts the pixels that differ from the parent's
  // background. Results are only compared with zero or a loose minimum, so the exact shapes of the
  // letters don't matter.
  auto countInk = [this](Rect area) {
    Bitmap picture = surface_->Snapshot();
    int32_t ink = 0;
    DeviceContext dc(picture);
    for (int32_t y = area.top; y < area.bottom; ++y)
      for (int32_t x = area.left; x < area.right; ++x) ink += dc.GetPixel(x, y) != kParentColour;
    return ink;
  };
  EXPECT_GT(countInk({20, 20, 120, 44}), 100);
  EXPECT_EQ(countInk({130, 20, 200, 44}), 0);
  ShowWindow(h, SW_HIDE);
  Pump();
  // Zero here needs the parent to have repainted the uncovered area, which is why the queue is
  // pumped between hiding and counting.
  EXPECT_EQ(countInk({20, 20, 120, 44}), 0);
  ShowWindow(h, SW_SHOW);
  Pump();
  EXPECT_GT(countInk({20, 20, 120, 44}), 100);
  DestroyWindow(h);
  Pump();
  EXPECT_EQ(countInk({20, 20, 120, 44}), 0);
}

TEST_F(Controls, ClicksReachTheControlUnderThePointerAndButtonsReport) {
  HWND push = Make(kButtonClass, "OK", BS_PUSHBUTTON, 1, {10, 10, 90, 40});
  HWND check = Make(kButtonClass, "Check", BS_AUTOCHECKBOX, 2, {10, 50, 150, 70});
  // WS_GROUP starts the group and the second radio button, made next without it, belongs to the
  // same one. Clicking "Two" therefore clears "One" with no help from the parent.
  HWND radio1 = Make(kButtonClass, "One", BS_AUTORADIOBUTTON | WS_GROUP, 3, {10, 80, 150, 100});
  HWND radio2 = Make(kButtonClass, "Two", BS_AUTORADIOBUTTON, 4, {10, 100, 150, 120});
  Click(parent_, {20, 20});
  EXPECT_EQ(CodesFor(1), std::vector<uint32_t>{BN_CLICKED});
  EXPECT_EQ(GetFocus(), push);
  Click(parent_, {20, 60});
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  Click(parent_, {20, 60});
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  Click(parent_, {20, 90});
  Click(parent_, {20, 110});
  EXPECT_EQ(SendMessage(radio1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(radio2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(ControlStateText(radio2), "check 1 focus 1");
  // A press that leaves the button before the release is no click.
  notifications.clear();
  // The press lands on "OK" at (20, 20), but the pointer is at (300, 200), over the bare parent,
  // when the button comes up. The earlier click was cleared from the record, so any BN_CLICKED
  // would come from this sequence.
  PostMouseInput(parent_, {.kind = MouseInput::Kind::kPress, .point = {20, 20}});
  PostMouseInput(parent_, {.kind = MouseInput::Kind::kMove, .point = {300, 200}});
  PostMouseInput(parent_, {.kind = MouseInput::Kind::kRelease, .point = {300, 200}});
  Pump();
  EXPECT_TRUE(CodesFor(1).empty());
}

TEST_F(Controls, ListBoxesSortFindSelectAndNotify) {
  HWND list = Make(kListBoxClass, "", LBS_SORT | LBS_NOTIFY | WS_BORDER, 9, {10, 10, 150, 150});
  for (const char* text : {"pear", "Apple", "banana"}) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // LB_GETTEXT is given no buffer size, so the array must hold the longest item and its
  // terminating zero.
  char text[32];
  SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Apple");
  // Sorted, the items are Apple, banana, pear. Starting from -1 searches from the top, and a
  // prefix matches whatever its case.
  EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BAN")), 1);
  // The search begins after item 1: "pear" does not start with "a", so it goes on from the top and
  // finds "Apple" at 0.
  EXPECT_EQ(SendMessage(list, LB_FINDSTRING, 1, reinterpret_cast<LPARAM>("a")), 0);  // wraps round
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("pea")), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  // With nothing selected the first Down selects item 0 and the second item 1. Each one is
  // reported, because the list has LBS_NOTIFY.
  Key(list, VK_DOWN);
  Key(list, VK_DOWN);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(CodesFor(9), (std::vector<uint32_t>{LBN_SELCHANGE, LBN_SELCHANGE}));
  SendMessage(list, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);  // the selection moves with its item
  // After the deletion banana is item 0 and pear item 1. The click at y 32 is 22 pixels below the
  // list's top edge and has to fall in the second row, so it depends on the font's row height.
  Click(parent_, {20, 12 + 20});
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(Controls, ADroppedComboBoxGrowsAndAClickedItemBecomesItsText) {
  // The height given, 190 from 10 to 200, is that of the dropped combo box. Closed, it shrinks to
  // its text field, which the next checks measure.
  HWND combo = Make(kComboBoxClass, "", CBS_DROPDOWNLIST, 11, {10, 10, 150, 200});
  for (const char* text : {"red", "green", "blue"}) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  Rect closed;
  GetWindowRect(combo, &closed);
  EXPECT_LT(closed.Height(), 40);
  Click(parent_, {20, 15});
  EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
  Rect dropped;
  GetWindowRect(combo, &dropped);
  EXPECT_EQ(dropped.Height(), 190);
  // Steps down from the combo's top at 10: past the closed field, 1 pixel for the list's edge, one
  // row taken as the closed height less 4, and 2 pixels into the next row. With a closed height of
  // 24 that is 10 + 24 + 1 + 20 + 2 = 57.
  int32_t row = 10 + closed.Height() + 1 + (closed.Height() - 6 + 2) + 2;  // inside the second item
  Click(parent_, {20, row});
  EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(GetWindowText(combo), "green");
  EXPECT_EQ(CodesFor(11), (std::vector<uint32_t>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}));
  // With the list closed, Down changes the choice directly. The items keep the order they were
  // added in, so blue follows green.
  Key(combo, VK_DOWN);
  EXPECT_EQ(GetWindowText(combo), "blue");
}

// An EditStream callback. The cookie carries the address of the caller's string, pieces are
// appended because the text may come in several calls, and returning 0 asks for more.
uint32_t Collect(uint64_t cookie, const uint8_t* bytes, int32_t size, int32_t* done) {
  auto* out = reinterpret_cast<std::string*>(cookie);
  out->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  *done = size;
  return 0;
}

TEST_F(Controls, RichEditKeepsFormatsOnRunsAndStreamsThemAsRtf) {
  HWND rich = Make(kRichEditClass, "", ES_MULTILINE, 12, {10, 10, 300, 200});
  CharFormat bold;
  bold.mask = CFM_BOLD | CFM_FACE | CFM_SIZE | CFM_COLOR;
  bold.effects = CFE_BOLD;
  bold.height = 240;
  bold.colour = MakeColour(200, 0, 0);
  std::strcpy(bold.face, "Times New Roman");
  // Nothing is selected in the empty control, so the format is kept for the text typed next. The
  // height is in twips, a twentieth of a point: 240 is 12 points.
  SendMessage(rich, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&bold));
  Type(rich, "Big{x}\r");
  CharFormat plain;
  // Only bold is named in the mask, so "small" loses bold but keeps the face. The checks on the
  // whole selection below rely on that difference.
  plain.mask = CFM_BOLD;
  SendMessage(rich, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&plain));
  Type(rich, "small");
  ParaFormat centred;
  centred.mask = PFM_ALIGNMENT;
  centred.alignment = PFA_CENTER;
  // Applies to the paragraph holding the caret, the one with "small".
  SendMessage(rich, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&centred));

  CharFormat read;
  SendMessage(rich, EM_SETSEL, 1, 2);
  SendMessage(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&read));
  EXPECT_STREQ(read.face, "Times New Roman");
  EXPECT_EQ(read.height, 240);
  EXPECT_EQ(read.effects & CFE_BOLD, CFE_BOLD);
  EXPECT_EQ(read.colour, MakeColour(200, 0, 0));
  SendMessage(rich, EM_SETSEL, 0, -1);
  // For a mixed selection the returned mask tells which attributes are uniform: bold differs
  // between the two runs and drops out, while the face is shared and stays.
  SendMessage(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&read));
  EXPECT_EQ(read.mask & CFM_BOLD, 0u);  // mixed within the selection
  EXPECT_NE(read.mask & CFM_FACE, 0u);

  std::string rtf;
  EditStream stream{reinterpret_cast<uint64_t>(&rtf), 0, Collect};
  SendMessage(rich, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtf.find("Times New Roman;"), std::string::npos);
  EXPECT_NE(rtf.find("\\red200\\green0\\blue0;"), std::string::npos);
  // Braces are RTF's own group marks and must be escaped in the text; the Enter after them becomes
  // \par.
  EXPECT_NE(rtf.find("\\b\\i0\\ulnone\\strike0 Big\\{x\\}\\par"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\pard\\qc"), std::string::npos);
  EXPECT_NE(rtf.find("\\b0"), std::string::npos);

  Point origin{0, 0};
  EXPECT_EQ(SendMessage(rich, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&origin)), 0);
  Point farRight{290, 15};
  // "Big{x}" has six characters, so a point right of the first line gives 6, the position before
  // its line break, and not one in the next paragraph.
  EXPECT_EQ(SendMessage(rich, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&farRight)), 6);
}

TEST_F(Controls, AStreamStopsWhenTheReceiverRefuses) {
  // The text must be longer than one piece of the stream, or the callback would not be called the
  // second time on which it refuses.
  HWND rich = Make(kRichEditClass, std::string(10000, 'x'), ES_MULTILINE, 12);
  struct Sink {
    int32_t calls = 0;
  } sink;
  EditStream stream{reinterpret_cast<uint64_t>(&sink), 0,
                    [](uint64_t cookie, const uint8_t*, int32_t size, int32_t* done) -> uint32_t {
                      *done = size;
                      return ++reinterpret_cast<Sink*>(cookie)->calls == 2 ? 1 : 0;
                    }};
  SendMessage(rich, EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&stream));
  EXPECT_EQ(sink.calls, 2);
  // The callback's own nonzero result is handed back in the stream's error field, which started at
  // 0.
  EXPECT_EQ(stream.error, 1u);
}

TEST_F(Controls, DialogKeysWalkTheTabStopsAndPressTheButtons) {
  HWND first = Make(kEditClass, "", WS_TABSTOP, 21, {10, 10, 100, 30});
  Make(kStaticClass, "label", 0, 22, {10, 40, 100, 60});
  HWND notes = Make(kEditClass, "", WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 23, {10, 70, 100, 120});
  HWND ok = Make(kButtonClass, "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 24, {10, 130, 100, 150});
  // Offers each message to the dialog handling first and dispatches only what it declines; a
  // message it has taken must not be delivered again.
  auto press = [this](HWND target, uint32_t vk, uint32_t keys = 0) {
    InjectKey(target, vk, keys);
    Message m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessage(parent_, m)) DispatchMessage(m);
    }
  };
  SetFocus(first);
  press(first, VK_TAB);
  EXPECT_EQ(GetFocus(), notes);
  press(notes, VK_RETURN);  // the multi-line edit wants Enter
  EXPECT_EQ(GetWindowText(notes), "\r\n");
  press(notes, VK_TAB);
  EXPECT_EQ(GetFocus(), notes);  // it wants every key, Tab too
  // Tab cannot leave the notes edit, so the focus is moved by hand to go on with the walk.
  SetFocus(ok);
  press(ok, VK_TAB);
  EXPECT_EQ(GetFocus(), first);  // wraps round
  press(first, VK_TAB, MK_SHIFT);
  EXPECT_EQ(GetFocus(), ok);  // Shift+Tab goes back
  notifications.clear();
  // The focus is on OK by now, so these keys go there although they are addressed to the first
  // edit. Enter presses the default button, 24; Escape reports the standard cancel id 2, even
  // though no control here has it.
  press(first, VK_RETURN);
  press(first, VK_ESCAPE);
  EXPECT_EQ(notifications, (std::vector<std::pair<uint32_t, uint32_t>>{{24, BN_CLICKED}, {2, BN_CLICKED}}));
}

}  // namespace
