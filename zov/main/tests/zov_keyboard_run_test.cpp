// The keyboard in real zov runs, typed as a user would: keys and text injected through the
// test kit, and on a private X server typed by xdotool. What the scripts read (kb, peekkb,
// peekesc, getanyinput, wmcommand with its fields), how typing edits the input fields and
// moves their focus, the script's timers and exit countdown, and the builtins' errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/tests/x_server.h"
#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"
#include "zov/main/tests/run_window.h"
#include "zov/main/tests/run_zov.h"

namespace {

using platform::testing::ControlReply;
using platform::testing::TestProcess;

const bool private_desktop = platform::testing::UsePrivateDesktop();
// Each run chooses its screen itself: headless runs say so, screen runs get DISPLAY.
const bool screen_chosen_per_run = unsetenv("TARVO_HEADLESS") == 0;

// Virtual keys the tests press.
constexpr int kTab = 0x09, kReturn = 0x0D, kBack = 0x08, kUp = 0x26, kRight = 0x27, kDown = 0x28, kDelete = 0x2E,
              kF5 = 0x74, kF12 = 0x7B;

class ZovKeyboardRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    ASSERT_TRUE(screen_chosen_per_run);
  }

  std::vector<std::string> Environment(const std::string& screen = "TARVO_HEADLESS=1") {
    return {"XDG_DATA_HOME=" + sandbox_.folder() + "/data", screen};
  }

  // A script that stops at each "GATE" until the test opens it with NextGate. Each gate is
  // a fifo of its own: a file the script read stays open, so a second open of one fifo could
  // meet the first reader instead of the second.
  std::string GatedScript(std::string text) {
    for (size_t at; (at = text.find("GATE")) != std::string::npos;) {
      std::string gate = sandbox_.folder() + "/gate" + std::to_string(gates_.size());
      EXPECT_EQ(mkfifo(gate.c_str(), 0600), 0);
      gates_.push_back(gate);
      text.replace(at, 4, "(let g = input \"" + gate + "\" in \"\")");
    }
    return sandbox_.WriteScript("keys.zov", text);
  }

  bool NextGate() { return opened_ < gates_.size() && OpenGate(gates_[opened_++]); }

  void Key(RunWindow& window, int key, const std::string& held = "") {
    Ask(window, "key " + window.hwnd + " " + std::to_string(key) + (held.empty() ? "" : " " + held));
  }

  // The display list's field lines.
  std::vector<std::string> Fields(RunWindow& window) {
    std::vector<std::string> fields;
    for (const std::string& line : Ask(window, "displaylist " + window.hwnd).lines)
      if (line.rfind("  field ", 0) == 0) fields.push_back(line);
    return fields;
  }

  // The field lines once the line `index` holds `text`; as they are at the deadline otherwise.
  std::vector<std::string> FieldsShowing(RunWindow& window, size_t index, const std::string& text) {
    std::vector<std::string> fields;
    for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start); Pause()) {
      fields = Fields(window);
      if (fields.size() > index && fields[index].find(text) != std::string::npos) break;
    }
    return fields;
  }

  // The index of the field line that has the focus; -1 when none has.
  int FocusIndex(RunWindow& window) {
    std::vector<std::string> fields = Fields(window);
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].size() >= 6 && fields[i].compare(fields[i].size() - 6, 6, " focus") == 0) return static_cast<int>(i);
    return -1;
  }

  ZovSandbox sandbox_;
  std::vector<std::string> gates_;
  size_t opened_ = 0;
};

}  // namespace

TEST_F(ZovKeyboardRun, TypedCharactersWaitInOrderAndPeeksTakeNothing) {
  std::string script = GatedScript(
      "valof (\"x\"; GATE; res (kbtraffic (), peekkb (), kb (), kb 1, kbtraffic (), length (peekkb ()), "
      "length (peekesc ()), kbesc ()))");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 2);
  Ask(window, "type " + window.hwnd + " ab");
  ASSERT_TRUE(NextGate());
  EXPECT_EQ(Result(run, "(2"), "(2, a, a, b, 0, 0, 0, 0)");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

// Right, F5, F12, Delete and Shift+Tab, read with kb as byte codes; before the first is read
// an escape sequence is seen waiting.
TEST_F(ZovKeyboardRun, SpecialKeysQueueTheirBytes) {
  std::string script = GatedScript(
      "let t = () in valof (\"x\"; GATE; (let e = kbesc () and p = peekesc () in (for i = 1 to 11 in "
      "t := t aug (ascii (kb ())); res (e, p, t))))");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 2);
  for (int key : {kRight, kF5, kF12, kDelete}) Key(window, key);
  Key(window, kTab, "shift");
  ASSERT_TRUE(NextGate());
  EXPECT_EQ(Result(run, "(1"), "(1, [C, (27, 91, 67, 27, 79, 77, 27, 79, 90, 127, 14))");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

// The main window has a vertical scroll bar: Down and Up scroll it a line each way.
TEST_F(ZovKeyboardRun, UpAndDownScrollTheMainWindowAndQueueNothing) {
  std::string script = GatedScript("valof (for i = 1 to 100 in \"line\n\"; GATE; res kbtraffic ())");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 102);
  Key(window, kDown);
  EXPECT_EQ(Ask(window, "scroll " + window.hwnd).value, "0 16");
  Key(window, kUp);
  EXPECT_EQ(Ask(window, "scroll " + window.hwnd).value, "0 0");
  EXPECT_EQ(Ask(window, "queues " + window.hwnd).lines,
            (std::vector<std::string>{"keyboard", "mouse", "command"}));
  ASSERT_TRUE(NextGate());
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

// The only field, right-aligned with enter command 12, has the focus: typing replaces its
// text, Enter ends wmcommand with the command and the typed text in the variable. Emptied
// and focused again, Backspace leaves it empty; a new value shown by invalidate stands at
// the box's right edge.
TEST_F(ZovKeyboardRun, TypingIntoAFieldEditsItAndEnterAnswersItsCommand) {
  std::string script = GatedScript(
      "let v = \"123\" in let f = field (\"\", v, 1200, 1200, 2400, 2, 12) in valof (brush (255, 255, 255); f; "
      "(let c = wmcommand () in (absco (0, 4800); (c, v); \"\n\")); v := \"\"; invalidate f; setfieldfocus f; GATE; "
      "v := \"9\"; invalidate f; GATE; res 0)");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 2);
  Ask(window, "type " + window.hwnd + " 75");
  std::vector<std::string> fields = Fields(window);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_NE(fields[0].find(" \"\" \"75\" box=1200,1200,3600,1420 "), std::string::npos) << fields[0];
  Key(window, kReturn);
  EXPECT_EQ(Result(run, "(12"), "(12, 75)");

  for (auto start = std::chrono::steady_clock::now(); FocusIndex(window) != 0 && !PastDeadline(start);) Pause();
  Key(window, kBack);
  fields = Fields(window);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_NE(fields[0].find(" \"\" \"\" box="), std::string::npos) << fields[0];

  ASSERT_TRUE(NextGate());
  fields = FieldsShowing(window, 0, " \"9\" box=");
  ASSERT_EQ(fields.size(), 1u);
  int caret = 0;
  ASSERT_EQ(std::sscanf(fields[0].c_str() + fields[0].find("caret="), "caret=%d", &caret), 1) << fields[0];
  EXPECT_GT(caret, 3400);  // the box's right edge, 3600, less the width of "9"
  EXPECT_LT(caret, 3600);
  // In pixels the box spans 96 to 288 across and 96 to 113 down: the digit is drawn at its
  // right end, nothing else inside the frame.
  platform::Bitmap picture = SavedPicture(window, sandbox_.folder() + "/nine.png");
  int right_end = 0, elsewhere = 0;
  for (int y = 98; y < 112; ++y)
    for (int x = 96; x < 286; ++x) (x >= 276 ? right_end : elsewhere) += picture.PixelAt(x, y) == 0;
  EXPECT_GT(right_end, 5);
  EXPECT_EQ(elsewhere, 0);
  ASSERT_TRUE(NextGate());
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

// Fields a, b and c in a row near the bottom of the 600-pixel client area, d below a: Tab
// walks the row and stops at its end, back-tab from a does nothing, Down from a reaches d
// and scrolls until d's bottom (610 pixels) shows. getfieldfocus gives d's field value
// then (invalidate shows d's variable in it), and 0 before any field was shown.
TEST_F(ZovKeyboardRun, TabWalksTheRowAndDownFollowsTheColumn) {
  std::string script = GatedScript(
      "let s = \"\" and t = \"\" in let a = field (\"\", s, 1200, 6000, 2000, 1) and "
      "b = field (\"\", s, 4800, 6000, 2000, 1) and c = field (\"\", s, 8400, 6000, 2000, 1) and "
      "d = field (\"\", t, 1200, 7400, 2000, 1) in valof (brush (255, 255, 255); (let none = getfieldfocus () in "
      "(a; b; c; d; GATE; t := \"D\"; invalidate (getfieldfocus ()); GATE; res (currentfield (), none))))");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 5);
  EXPECT_EQ(FocusIndex(window), 0);
  Key(window, kTab, "shift");
  EXPECT_EQ(FocusIndex(window), 0);
  std::vector<int> walked;
  for (int i = 0; i < 3; ++i) {
    Key(window, kTab);
    walked.push_back(FocusIndex(window));
  }
  EXPECT_EQ(walked, (std::vector<int>{1, 2, 2}));
  Key(window, kTab, "shift");
  Key(window, kTab, "shift");
  EXPECT_EQ(FocusIndex(window), 0);
  EXPECT_EQ(Ask(window, "scroll " + window.hwnd).value, "0 0");
  Key(window, kDown);
  EXPECT_EQ(FocusIndex(window), 3);
  EXPECT_EQ(Ask(window, "scroll " + window.hwnd).value, "0 10");
  ASSERT_TRUE(NextGate());
  std::vector<std::string> fields = FieldsShowing(window, 3, " \"D\" box=");
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_NE(fields[3].find(" \"D\" box="), std::string::npos) << fields[3];
  ASSERT_TRUE(NextGate());
  EXPECT_EQ(Result(run, "(("), "((1200, 7400, 3200, 7620), 0)");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

// The window is made with a resize, which wmsizetraffic drops. A resize then wakes
// getanyinput; a key waiting beside a click comes first; a resize not yet taken when
// wmsizetraffic runs is dropped, so the next wait ends only with the next key.
TEST_F(ZovKeyboardRun, GetAnyInputTakesKeysBeforeClicksAndResizesLast) {
  std::string script = GatedScript(
      "valof (mouseactive 7; \"Pay\"; mouseactive 0; wmsizetraffic (); GATE; (let r = getanyinput () in (GATE; "
      "(let s = wmsizetraffic () in (absco (0, 2400); (r, s, getanyinput (), getanyinput ()); \"\n\"; "
      "res getanyinput ())))))");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 2);
  const std::string resize = "post " + window.hwnd + " 5 0 " + std::to_string((600 << 16) | 800);  // WM_SIZE
  Ask(window, resize);
  ASSERT_TRUE(NextGate());
  Ask(window, resize);
  Ask(window, "click " + window.hwnd + " 5 5");
  Ask(window, "type " + window.hwnd + " a");
  ASSERT_TRUE(NextGate());
  EXPECT_EQ(Result(run, "((3"), "((3, 0), 0, (0, a), (2, 7))");
  Ask(window, "type " + window.hwnd + " z");
  EXPECT_EQ(Result(run, "(0"), "(0, z)");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST_F(ZovKeyboardRun, EachFiredTickOfAScriptTimerIsACommandUntilItIsStopped) {
  std::string script = GatedScript(
      "valof (\"x\"; timer (7, 1000000); GATE; (let a = wmcommand () and b = wmcommand () in (timer (7, 0); "
      "(a, b); \"\n\")); GATE; res 0)");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 2);
  Ask(window, "timer " + window.hwnd + " 7");
  Ask(window, "timer " + window.hwnd + " 7");
  ASSERT_TRUE(NextGate());
  EXPECT_EQ(Result(run, "(7"), "(7, 7)");
  EXPECT_FALSE(window.control->Request("timer " + window.hwnd + " 7").ok);
  ASSERT_TRUE(NextGate());
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST_F(ZovKeyboardRun, TheExitCountdownEndsTheRunWithCode22) {
  std::string script = GatedScript("valof (\"x\"; exitin 2; GATE; res 0)");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 2);
  Ask(window, "timer " + window.hwnd + " 114");
  window.control->Request("timer " + window.hwnd + " 114");
  int status = WaitForExit(run);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 22) << run.ErrorText();
}

// On a screen the keys come from the X display: typed letters and an arrow reach kb, and
// digits typed into the focused field show in it.
TEST_F(ZovKeyboardRun, OnAScreenTypedKeysReachTheQueueAndTheField) {
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool must be installed (scripts/packages.d)";
  std::string script = GatedScript(
      "let v = \"\" in valof (\"x\"; GATE; (ascii (kb ()), ascii (kb ()), ascii (kb ()), ascii (kb ()), "
      "ascii (kb ())); \"\n\"; brush (255, 255, 255); field (\"\", v, 1200, 1200, 2400, 1); GATE; res 0)");
  TestProcess run(Zov(), {script}, Environment("DISPLAY=" + server.display()));
  RunWindow window = Started(run, 2);
  auto xdotool = [&](const std::vector<std::string>& args) {
    TestProcess tool("/usr/bin/xdotool", args, {"DISPLAY=" + server.display()});
    EXPECT_EQ(tool.Wait(), 0) << tool.ErrorText();
    Ask(window, "idle");
  };
  // With no window manager the window sits at the top left, and keys go to the window under
  // the pointer.
  xdotool({"mousemove", "300", "300"});
  xdotool({"type", "ab"});
  xdotool({"key", "Right"});
  ASSERT_TRUE(NextGate());
  std::vector<std::string> fields = FieldsShowing(window, 0, " box=");
  ASSERT_EQ(fields.size(), 1u);
  // With a screen the codes read are shown in the window only, a text item a piece.
  std::string shown;
  for (const std::string& line : Ask(window, "displaylist " + window.hwnd).lines) {
    size_t text = line.find(" \""), font = line.rfind("\" font=");
    if (line.rfind("  text ", 0) == 0 && text < font) shown += line.substr(text + 2, font - text - 2);
  }
  EXPECT_EQ(shown, "x(97, 98, 27, 91, 67)");
  xdotool({"type", "42"});
  fields = Fields(window);
  EXPECT_NE(fields[0].find(" \"\" \"42\" box="), std::string::npos) << fields[0];
  ASSERT_TRUE(NextGate());
  EXPECT_NE(WaitUntilCompleted(run.pid()).title.find(" Completed at "), std::string::npos);
  // WM_CLOSE. The process may end before it answers, so its exit is what tells.
  window.control->Request("post " + window.hwnd + " 16 0 0");
  EXPECT_EQ(WaitForExit(run), 0);
}

TEST(ZovKeyboardBuiltins, WrongOperandsEndTheRunWithTheBuiltinsMessage) {
  struct Case {
    const char* script;
    const char* message;  // after "<script> line 1, "
  };
  const Case cases[] = {
      {"kb \"x\"", "kb requires nil or ref"},
      {"kbtraffic 1.5", "kbtraffic requires nil or ref"},
      {"timer 5", "timer requires tuple of order 2 in format (c, t)"},
      {"timer (1, \"a\")", "timer both arguements to be refs"},
      {"timer (105, 500)", "timer can be equal to 105 or 106"},
      {"timer (106, 500)", "timer can be equal to 105 or 106"},
      {"exitin \"x\"", "exitin expects a ref"},
      {"sizechange \"x\"", "Invalid type for sizechange, string    "},
      {"invalidate 5", "invalidate requires field"},
      {"let n = 5 in invalidate (field (\"\", n, 0, 0, 500, 1))", "invalidate field initial value not string"},
      {"currentfield ()", "currentfield  - no current field"},
      {"setfieldfocus 5", "SetFieldFocus requires field"},
      {"let s = \"\" in setfieldfocus (field (\"\", s, 0, 0, 500, 1))", "SetFieldFocus null pointer"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}
