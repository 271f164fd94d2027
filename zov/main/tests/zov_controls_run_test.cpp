// Child controls in real zov runs: made, found and destroyed by scripts, listed by qfk,
// worked through the test kit as a user would (typing, keys, clicks), the rich edit's
// formats, and its RTF read back by unrtf.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

// Styles as scripts write them: WS_VISIBLE, WS_BORDER, ES_MULTILINE, LBS_NOTIFY.
constexpr int64_t kVisible = 0x10000000;
constexpr int64_t kBorder = 0x00800000;
constexpr int64_t kMultiline = 0x4;
constexpr int64_t kNotify = 0x1;

std::string Control(const std::string& cls, int64_t style, const std::string& place, int id) {
  return "createcontrol (0, \"" + cls + "\", \"\", " + std::to_string(style) + ", " + place + ", " +
         std::to_string(id) + ")";
}

class ZovControlsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    ASSERT_TRUE(screen_chosen_per_run);
  }

  std::vector<std::string> Environment(const std::string& screen = "TARVO_HEADLESS=1") {
    return {screen, "XDG_DATA_HOME=" + sandbox_.folder() + "/data"};
  }

  std::string Gate(const std::string& name) {
    std::string gate = sandbox_.folder() + "/" + name;
    EXPECT_EQ(mkfifo(gate.c_str(), 0600), 0);
    return gate;
  }

  // The "windows" line of the run's control of a class, once it exists.
  std::vector<std::string> ControlLine(RunWindow& window, pid_t pid, const std::string& cls) {
    for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start) && StillRunning(pid); Pause()) {
      for (const std::string& line : window.control->Request("windows").lines) {
        std::vector<std::string> fields = Fields(line);
        if (fields.size() == 6 && fields[2] == cls) return fields;
      }
    }
    return {};
  }

  ControlReply Ask(RunWindow& window, const std::string& request) {
    ControlReply reply = window.control->Request(request);
    EXPECT_TRUE(reply.ok) << request << ": " << reply.value;
    window.control->Request("idle");
    return reply;
  }

  ZovSandbox sandbox_;
};

TEST_F(ZovControlsRun, ControlsAreFoundByTheirIdsAndOnlyControlsHaveOne) {
  ZovRun run = sandbox_.RunText("let c = " + Control("EDIT", kVisible, "1200, 1200, 4800, 300", 77) +
                                " in (getid c, getid (getcontrol 77), getcontrol 5, getid 0, iscontrol c)");
  EXPECT_EQ(run.out, "(77, 77, 0, -1, 1)\r\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(ZovControlsRun, WrongOperandsAndUnknownClassesEndTheRun) {
  struct Case {
    std::string script;
    std::string message;
  } cases[] = {
      {"createcontrol (0, \"NOSUCH\", \"abc\", 268435456, 1200, 1200, 4800, 300, 77)",
       "CreateControl failed ERROR_CANNOT_FIND_WND_CLASS"},
      {"createcontrol (0, \"EDIT\")", "CreateControl requires tuple of order 9"},
      {"createcontrol (0, 1, \"abc\", 0, 0, 0, 10, 10, 1)",
       "CreateControl expects tuple of format (hControl, ref, ref, . . .)"},
      {"destroycontrol 5", "DestroyControl requires control rv"},
      {"getrichtext \"x\"", "Invalid type for getrichtext, string    "},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

TEST_F(ZovControlsRun, QfkListsEachCellsItemsWithTheFontOnlyWhenItChanges) {
  ZovRun run = sandbox_.RunText(
      "valof (let empty = qfk () in pen (255, 0, 0, 20); brush (0, 0, 255); font (\"Arial\", 10); \"first\"; "
      "absco (0, 400); \"second\"; absco (2400, 2400); rect (1200, 600); brush (); absco (6000, 2400); "
      "rect (600, 600); absco (1200, 4800); line (2400, 1200); absco (0, 20000); \"next page\"; "
      "res (empty, qfk (), qfk (5000, 2000, 2000, 2000)))");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string first_cell =
      "((0, 0, 288, 188, 1, first, Arial, 10.000000, 100.000000, 0), (0, 400, 575, 188, 1, second), "
      "(2390, 2390, 1220, 620, 3, 16711680, 255, 20, 0), (5990, 2390, 620, 620, 3, -1, 255, 20, 0), "
      "(1160, 4760, 2480, 1280, 5, 20, 255, 1200, 4800, 3600, 6000))";
  EXPECT_NE(run.out.find("((), (" + first_cell + ", ((0, 20000, "), std::string::npos) << run.out;
  // The rectangle's query meets only the hollow rectangle; the second page gives an empty cell.
  EXPECT_NE(run.out.find("), (((5990, 2390, 620, 620, 3, -1, 255, 20, 0)), ()))"), std::string::npos) << run.out;
}

TEST_F(ZovControlsRun, DestroyingAControlRemovesItsItemAndASecondDestroyDoesNothing) {
  ZovRun run = sandbox_.RunText("let c = " + Control("BUTTON", kVisible, "1200, 1200, 2400, 600", 5) +
                                " in valof (let before = qfk () in destroycontrol c; destroycontrol c; "
                                "res (before, qfk (), getcontrol 5))");
  EXPECT_EQ(run.out, "((((1200, 1200, 2400, 600, 11))), (()), 0)\r\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(ZovControlsRun, EditAndListBoxKeepTheirOwnWaysUnderTheWindowsProcedure) {
  std::string gate = Gate("gate");
  std::string script = sandbox_.WriteScript(
      "controls.zov", "valof (rcoffset 1000; " + Control("EDIT", kVisible | kBorder, "1200, 1200, 4800, 300", 77) +
                          "; " + Control("LISTBOX", kVisible | kBorder | kNotify, "1200, 2400, 4800, 2400", 78) +
                          "; (let g = input \"" + gate +
                          "\" in \"\"); res (wmcommand (), wmcommand (), wmcommand (), wmcommand ()))");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = FindMainWindow(run.pid());
  ASSERT_FALSE(window.hwnd.empty()) << run.ErrorText();
  std::vector<std::string> edit = ControlLine(window, run.pid(), "EDIT");
  std::vector<std::string> list = ControlLine(window, run.pid(), "LISTBOX");
  ASSERT_FALSE(edit.empty() || list.empty()) << run.ErrorText();
  EXPECT_EQ(edit[1], window.hwnd);
  EXPECT_EQ(Ask(window, "send " + edit[0] + " 135 0 0").value, "4");  // WM_GETDLGCODE: every key

  // A right release on the edit box is the window's command of its id and the offset.
  Ask(window, "press " + window.hwnd + " right 150 100");
  Ask(window, "release " + window.hwnd + " right 150 100");
  // Clicked, the edit box takes the keys; the Tab it does not want goes to the window.
  Ask(window, "click " + window.hwnd + " 150 100");
  Ask(window, "type " + edit[0] + " hi\\t");
  for (const char* item : {"alpha", "beta"}) Ask(window, "sendtext " + list[0] + " 384 0 " + item);  // LB_ADDSTRING
  Ask(window, "click " + window.hwnd + " 150 350");  // below the list's items
  Ask(window, "key " + list[0] + " 40");             // Down
  Ask(window, "key " + list[0] + " 40");
  EXPECT_EQ(ControlLine(window, run.pid(), "EDIT")[3], "hi");
  EXPECT_EQ(ControlLine(window, run.pid(), "LISTBOX")[5], "sel 1 focus 1");
  // The edit's focus and change reports (EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_KILLFOCUS with
  // its id) and the list's selection changes (LBN_SELCHANGE) follow the command.
  std::vector<std::string> queues = Ask(window, "queues " + window.hwnd).lines;
  ASSERT_EQ(queues.size(), 3u);
  EXPECT_EQ(queues[0], "keyboard 9");
  EXPECT_EQ(queues[2], "command 1077 16777293 67108941 50331725 67108941 50331725 33554509 65614 65614");
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_NE(run.ReadLineStartingWith("(1077, 16777293, 67108941, 50331725)"), "") << run.ErrorText();
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST_F(ZovControlsRun, TypedRichTextKeepsTheWindowsFontAndStreamsAsRtf) {
  std::string focused = Gate("focused"), typed = Gate("typed");
  std::string script = sandbox_.WriteScript(
      "rich.zov", "let h = 0 in valof (textcolour (0, 0, 128); font (\"Arial Bold Italic\", 12); " +
                      Control("RichEdit20A", kVisible | kBorder | kMultiline, "1200, 1200, 6000, 2400", 90) +
                      "; (let g = input \"" + focused + "\" in \"\"); h := getfocus (); setrichfont h; " +
                      "(let g = input \"" + typed + "\" in \"\"); setrichpara (h, 3); putrichtext (h, \"ignored\"); " +
                      "res (getrichfont h, richposition (h, 0, 0), getrichtext h))");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = FindMainWindow(run.pid());
  ASSERT_FALSE(window.hwnd.empty()) << run.ErrorText();
  std::vector<std::string> rich = ControlLine(window, run.pid(), "RichEdit20A");
  ASSERT_FALSE(rich.empty()) << run.ErrorText();
  Ask(window, "click " + window.hwnd + " 150 150");
  EXPECT_EQ(ControlLine(window, run.pid(), "RichEdit20A")[5], "sel 0 0 focus 1");
  ASSERT_TRUE(OpenGate(focused));
  Ask(window, "idle");
  Ask(window, "type " + window.hwnd + " Hello {rich}\\rsecond line");  // keys go to the focused control
  ASSERT_TRUE(OpenGate(typed));

  std::string first = run.ReadLineStartingWith("((Arial Bold Italic, 12.000000, 0.000000, (0, 0, 128)), 0, ");
  ASSERT_NE(first, "") << run.ErrorText();
  std::string rtf = first.substr(first.find("{\\rtf1")) + "\n";
  for (std::string line; rtf.find("\n}") == std::string::npos && !(line = run.ReadLine()).empty();) rtf += line + "\n";
  EXPECT_NE(rtf.find("\\qc"), std::string::npos) << rtf;
  std::string file = sandbox_.folder() + "/typed.rtf";
  std::ofstream(file) << rtf.substr(0, rtf.rfind('}') + 1);
  FILE* unrtf = popen(("unrtf --text " + file + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(unrtf, nullptr);
  std::string text;
  for (char buffer[256]; fgets(buffer, sizeof buffer, unrtf);) {
    if (buffer[0] != '#' && buffer[0] != '-') text += buffer;  // unrtf's header lines
  }
  pclose(unrtf);
  EXPECT_NE(text.find("Hello {rich}\nsecond line"), std::string::npos) << text << rtf;
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST_F(ZovControlsRun, OnAScreenControlsTakeRealClicksAndKeys) {
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool must be installed (scripts/packages.d)";
  // The button's click is command 10; the edit box reports its focus and changes before it.
  std::string script = sandbox_.WriteScript(
      "screen.zov", "let c = 0 in valof (" + Control("EDIT", kVisible | kBorder, "1200, 1200, 4800, 300", 77) + "; " +
                        "createcontrol (0, \"BUTTON\", \"OK\", " + std::to_string(kVisible) +
                        ", 1200, 2400, 2400, 600, 10); while c <> 10 do c := wmcommand (); res c)");
  TestProcess run(Zov(), {script}, Environment("DISPLAY=" + server.display()));
  RunWindow window = FindMainWindow(run.pid());
  ASSERT_FALSE(window.hwnd.empty()) << run.ErrorText();
  ASSERT_FALSE(ControlLine(window, run.pid(), "BUTTON").empty()) << run.ErrorText();
  Ask(window, "idle");
  auto xdotool = [&](const std::vector<std::string>& args) {
    TestProcess tool("/usr/bin/xdotool", args, {"DISPLAY=" + server.display()});
    EXPECT_EQ(tool.Wait(), 0) << tool.ErrorText();
    Ask(window, "idle");
  };
  // With no window manager the window sits at the top left of the screen, its client area
  // below the 20 pixels of its menu bar.
  xdotool({"mousemove", "150", "125", "click", "1"});
  xdotool({"type", "ab"});
  std::vector<std::string> edit;
  for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start) && (edit.empty() || edit[3] != "ab"); Pause())
    edit = ControlLine(window, run.pid(), "EDIT");
  EXPECT_EQ(edit[3], "ab");
  EXPECT_EQ(edit[5], "sel 2 2 focus 1");
  xdotool({"mousemove", "120", "230", "click", "1"});
  // The click ended the script's wait: the status title says so.
  EXPECT_NE(WaitUntilCompleted(run.pid()).title.find(" Completed at "), std::string::npos);
  window.control->Request("post " + window.hwnd + " 16 0 0");  // the run may end before it answers
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

}  // namespace
