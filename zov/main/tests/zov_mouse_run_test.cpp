// The mouse in real zov runs, driven as a user would: clicks, moves and wheel turns injected
// through the test kit, and on a private X server real pointer clicks made by xdotool. What
// the scripts read (mousein, getclick, wmcommand, mousetraffic), what the window shows and
// where it scrolls, and what a finished window's texts start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/tests/x_capture.h"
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

// Holds a captured rectangle of 2400 x 1200 twids at the top left, and reads two mouse
// records and the last click.
constexpr char kCaptureScript[] = "valof (capture 9; rect (2400, 1200); res (mousein (), mousein (), getclick ()))";
constexpr char kCaptureResult[] = "((9, 2, 625, 250, 0), (9, 0, 625, 250, 0), (625, 250))";

class ZovMouseRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    ASSERT_TRUE(screen_chosen_per_run);
  }

  std::vector<std::string> Environment(const std::string& screen = "TARVO_HEADLESS=1") {
    return {"XDG_DATA_HOME=" + sandbox_.folder() + "/data", screen};
  }

  platform::Bitmap Picture(RunWindow& window, const std::string& name) {
    return SavedPicture(window, sandbox_.folder() + "/" + name + ".png");
  }

  ZovSandbox sandbox_;
};

}  // namespace

TEST_F(ZovMouseRun, AClickOnACapturedRectangleIsReadAsPressAndReleaseInTwids) {
  TestProcess run(Zov(), {sandbox_.WriteScript("capture.zov", kCaptureScript)}, Environment());
  RunWindow window = Started(run, 2);
  Ask(window, "click " + window.hwnd + " 50 20");
  EXPECT_EQ(Result(run, "(("), kCaptureResult);
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST_F(ZovMouseRun, HoveringAnActiveTextHighlightsItUntilTheMouseLeavesAndAClickIsItsId) {
  std::string script = sandbox_.WriteScript(
      "pay.zov", "valof (mouseactive 7; absco (1200, 1200); \"Pay\"; mouseactive 0; res (wmcommand (), mousetraffic ()))");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 2);
  platform::Bitmap before = Picture(window, "before");
  Ask(window, "move " + window.hwnd + " 100 100");
  EXPECT_FALSE(SamePixels(Picture(window, "over"), before));
  Ask(window, "move " + window.hwnd + " 400 400");
  EXPECT_TRUE(SamePixels(Picture(window, "after"), before));
  Ask(window, "click " + window.hwnd + " 100 100");
  EXPECT_EQ(Result(run, "(7"), "(7, 0)");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST_F(ZovMouseRun, AWheelTurnWaitsOnTheQueueAndScrollsSixLinesEachWay) {
  std::string gate = sandbox_.folder() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  std::string script = sandbox_.WriteScript(
      "lines.zov", "valof (mousewheel 33; for i = 1 to 100 in \"line\n\"; (let g = input \"" + gate +
                       "\" in \"\"); res (wmcommand (), wmcommand (), wmcommand (), wmcommand ()))");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 102);  // two page cells and the hundred lines
  Ask(window, "wheel " + window.hwnd + " 10 10 -240");
  EXPECT_EQ(Ask(window, "scroll " + window.hwnd).value, "0 96");
  Ask(window, "wheel " + window.hwnd + " 10 10 240");
  EXPECT_EQ(Ask(window, "scroll " + window.hwnd).value, "0 0");
  // The dump takes nothing: the script reads the same reports afterwards.
  ControlReply queues = Ask(window, "queues " + window.hwnd);
  EXPECT_EQ(queues.lines, (std::vector<std::string>{"keyboard", "mouse", "command 33 -240 33 240"}));
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_EQ(Result(run, "(33"), "(33, -240, 33, 240)");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

// The run is a copy of the window helper in the sandbox, so its program folder is the
// sandbox, where "zov" is a recorder of its arguments. Its window's items are clickable
// (second flag word 0x40) and it shows its status in its title (0x10).
TEST_F(ZovMouseRun, AFinishedWindowsTextsStartTheDesignerOnAPlainNameOrCloseTheRun) {
  namespace fs = std::filesystem;
  const std::string bin = std::getenv("TARVO_TEST_BIN");
  fs::copy_file(bin + "/run_in_window", sandbox_.folder() + "/run_in_window");
  fs::copy_file(bin + "/zov_args_recorder", sandbox_.folder() + "/zov");
  std::string args_file = sandbox_.folder() + "/args";
  std::string script = sandbox_.WriteScript(
      "launch.zov", "absco (0, 0); \"Report1\"; absco (0, 400); \"..\\x\"; absco (0, 800); \"Close\"");
  std::vector<std::string> environment = Environment();
  environment.push_back("ZOV_TEST_ARGS_FILE=" + args_file);
  TestProcess run(sandbox_.folder() + "/run_in_window", {script, "0x10", "0x40"}, environment);
  RunWindow shown = FindMainWindow(run.pid());
  ASSERT_FALSE(shown.hwnd.empty()) << run.ErrorText();
  ASSERT_EQ(WaitForDisplayList(shown, 4).lines.size(), 4u);  // a page cell and the three texts
  RunWindow window = WaitUntilCompleted(run.pid());
  ASSERT_NE(window.title.find(" Completed at "), std::string::npos) << window.title;

  Ask(window, "click " + window.hwnd + " 5 5");
  for (int i = 0; i < 3000 && !fs::exists(args_file); ++i) Pause();
  std::string folder = sandbox_.folder();
  for (char& c : folder) c = c == '/' ? '\\' : c;
  EXPECT_EQ(SplitAtNuls(ReadFile(args_file)),
            (std::vector<std::string>{folder + "\\Castellan\\DocumentDesigner.zov", folder + "\\Report1.etr", "exit"}));
  fs::remove(args_file);

  Ask(window, "click " + window.hwnd + " 5 37");  // "..\x"
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(args_file));

  Ask(window, "click " + window.hwnd + " 5 69");  // "Close"
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST_F(ZovMouseRun, OnAScreenAPointerClickGivesTheSameRecords) {
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool must be installed (scripts/packages.d)";
  std::string gate = sandbox_.folder() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  std::string script = sandbox_.WriteScript(
      "capture.zov", "valof (capture 9; rect (2400, 1200); (let g = input \"" + gate + "\" in \"\"); res getclick ())");
  TestProcess run(Zov(), {script}, Environment("DISPLAY=" + server.display()));
  RunWindow window = Started(run, 2);
  // With no window manager the window sits at the top left of the screen, its client area
  // below the 20 pixels of its menu bar.
  TestProcess click("/usr/bin/xdotool", {"mousemove", "50", "40", "click", "1"}, {"DISPLAY=" + server.display()});
  EXPECT_EQ(click.Wait(), 0) << click.ErrorText();
  std::vector<std::string> mouse;
  const std::vector<std::string> expected = {"mouse 9 2 625 250 0 9 0 625 250 0"};
  for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start) && mouse != expected; Pause()) {
    mouse.clear();
    for (const std::string& line : Ask(window, "queues " + window.hwnd).lines)
      if (line.rfind("mouse", 0) == 0) mouse.push_back(line);
  }
  EXPECT_EQ(mouse, expected);
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_NE(WaitUntilCompleted(run.pid()).title.find(" Completed at "), std::string::npos);
  // WM_CLOSE. The process may end before it answers, so its exit is what tells.
  window.control->Request("post " + window.hwnd + " 16 0 0");
  EXPECT_EQ(WaitForExit(run), 0);
}

// The main window's client area is 800 x 600 pixels; its bars are drawn right of it and
// below it, so the screen must be larger than the default one.
TEST_F(ZovMouseRun, OnAScreenTheDrawnScrollBarScrollsByItsArrowAndItsThumb) {
  PrivateXServer server("1024x768x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  std::string gate = sandbox_.folder() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  std::string script = sandbox_.WriteScript(
      "lines.zov", "valof (for i = 1 to 100 in \"line\n\"; (let g = input \"" + gate + "\" in \"\"); res 0)");
  TestProcess run(Zov(), {script}, Environment("DISPLAY=" + server.display()));
  RunWindow window = Started(run, 102);
  auto xdotool = [&](const std::vector<std::string>& args) {
    TestProcess tool("/usr/bin/xdotool", args, {"DISPLAY=" + server.display()});
    EXPECT_EQ(tool.Wait(), 0) << tool.ErrorText();
    Ask(window, "idle");
  };
  // The vertical bar's top arrow button is grey; its trough lighter. The bar starts below
  // the 20 pixels of the menu bar.
  std::vector<uint32_t> shot = CaptureScreen(server.display(), 817, 637);
  ASSERT_EQ(shot.size(), 817u * 637u);
  EXPECT_EQ(shot[21 * 817 + 801], 0xC8C8C8u);
  EXPECT_EQ(shot[320 * 817 + 808], 0xE8E8E8u);

  xdotool({"mousemove", "808", "610", "click", "1"});  // the bottom arrow: a line down
  EXPECT_EQ(Ask(window, "scroll " + window.hwnd).value, "0 16");
  // The thumb (17 pixels at 22, for position 1 of 100) dragged to the trough's middle.
  xdotool({"mousemove", "808", "50", "mousedown", "1", "mousemove", "808", "320", "mouseup", "1"});
  EXPECT_EQ(Ask(window, "scroll " + window.hwnd).value, "0 798");  // the middle of the 19938 twids of lines
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_NE(WaitUntilCompleted(run.pid()).title.find(" Completed at "), std::string::npos);
  // WM_CLOSE. The process may end before it answers, so its exit is what tells.
  window.control->Request("post " + window.hwnd + " 16 0 0");
  EXPECT_EQ(WaitForExit(run), 0);
}

// A middle click opens the pan window over a red rectangle: on the screen it is the disc of
// its picture, and its square's corners show the red beneath. A key closes it.
TEST_F(ZovMouseRun, OnAScreenThePanWindowIsAnEllipse) {
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool must be installed (scripts/packages.d)";
  std::string gate = sandbox_.folder() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  std::string script = sandbox_.WriteScript(
      "pan.zov", "valof (brush (255, 0, 0); absco (0, 0); rect (6000, 6000); (let g = input \"" + gate +
                     "\" in \"\"); res 0)");
  TestProcess run(Zov(), {script}, Environment("DISPLAY=" + server.display()));
  RunWindow window = Started(run, 2);
  TestProcess click("/usr/bin/xdotool", {"mousemove", "200", "200", "click", "2"}, {"DISPLAY=" + server.display()});
  EXPECT_EQ(click.Wait(), 0) << click.ErrorText();
  // The pan window is 32 pixels square, centred on the click.
  std::vector<uint32_t> shot;
  for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start); Pause()) {
    Ask(window, "idle");
    shot = CaptureScreen(server.display(), 400, 400);
    if (shot.size() == 400u * 400u && shot[200 * 400 + 200] == 0) break;
  }
  ASSERT_EQ(shot.size(), 400u * 400u);
  EXPECT_EQ(shot[200 * 400 + 200], 0u);          // the dot in its middle
  EXPECT_EQ(shot[206 * 400 + 206], 0xF0F0F0u);   // the disc
  EXPECT_EQ(shot[185 * 400 + 185], 0xFF0000u);   // a corner of its square: the rectangle beneath
  EXPECT_EQ(shot[214 * 400 + 214], 0xFF0000u);
  TestProcess key("/usr/bin/xdotool", {"key", "Down"}, {"DISPLAY=" + server.display()});
  EXPECT_EQ(key.Wait(), 0) << key.ErrorText();
  for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start) && shot[200 * 400 + 200] != 0xFF0000u;
       Pause()) {
    Ask(window, "idle");
    shot = CaptureScreen(server.display(), 400, 400);
  }
  EXPECT_EQ(shot[200 * 400 + 200], 0xFF0000u);  // closed: the rectangle shows again
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_NE(WaitUntilCompleted(run.pid()).title.find(" Completed at "), std::string::npos);
  window.control->Request("post " + window.hwnd + " 16 0 0");
  EXPECT_EQ(WaitForExit(run), 0);
}

TEST_F(ZovMouseRun, TrafficAndButtonStateAreReadWithoutTakingAnything) {
  std::string gate = sandbox_.folder() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  std::string script = sandbox_.WriteScript(
      "traffic.zov", "valof (mousewheel 5; \"x\"; (let g = input \"" + gate +
                         "\" in \"\"); res (wmtraffic (), wmtraffic 1, mousetraffic (), mousestate (), wmcommand ()))");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 2);
  Ask(window, "wheel " + window.hwnd + " 10 10 120");
  Ask(window, "press " + window.hwnd + " left 300 300");
  ASSERT_TRUE(OpenGate(gate));
  // Two values of the wheel report (8 bytes), in this window, its own top-level one.
  EXPECT_EQ(Result(run, "(8"), "(8, 8, 0, 1, 5)");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST(ZovMouseBuiltins, WrongOperandsEndTheRunWithTheBuiltinsMessage) {
  struct Case {
    const char* script;
    const char* message;  // after "<script> line 1, "
  };
  const Case cases[] = {
      {"mouseactive \"a\"", "mouseactive requires ref rv"},
      {"capture 1.5", "capture requires ref rv"},
      {"rubberband ()", "rubberband requires ref rv"},
      {"mousemove \"x\"", "mousemove requires ref rv"},
      {"mouseup \"x\"", "Invalid type for mouseup, string    "},
      {"scrollevent \"x\"", "Invalid type for scrollevent, string    "},
      {"mousewheel \"x\"", "Invalid type for mousewheel, string    "},
      {"wmtraffic \"x\"", "wmtraffic requires nil or ref"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}
