// Menus in real zov runs, seen and worked through the test kit while the script waits at
// its gates: script items in the menu bar greyed until enabled, a chosen item read by
// wmcommand, the tray menu of a right click on the tray icon and the display toggle of a
// double click, and the menu builtins' operand errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/test_process.h"
#include "zov/main/tests/run_window.h"
#include "zov/main/tests/run_zov.h"

namespace {

using platform::testing::ControlReply;
using platform::testing::TestProcess;
using Lines = std::vector<std::string>;

const bool private_desktop = platform::testing::UsePrivateDesktop();
const bool headless = setenv("TARVO_HEADLESS", "1", 1) == 0;

constexpr uint32_t kTrayNotification = 32774;
constexpr uint32_t kTrayIconId = 300;
constexpr uint32_t kDoubleClick = 515;
constexpr uint32_t kRightClick = 517;

class MenusRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    ASSERT_TRUE(headless);
  }

  // A FIFO the script waits at by reading it.
  std::string Gate(const std::string& name) {
    std::string gate = sandbox_.folder() + "/" + name;
    EXPECT_EQ(mkfifo(gate.c_str(), 0600), 0);
    return gate;
  }

  static std::string WaitAt(const std::string& gate) { return "(let g = input \"" + gate + "\" in \"\")"; }

  std::vector<std::string> Environment() {
    std::string policy = sandbox_.WriteScript("box-policy", "caption popup menu => open\n");
    return {"XDG_DATA_HOME=" + sandbox_.folder() + "/data", "TARVO_BOX_POLICY=" + policy};
  }

  // The test kit's answer once it has `lines` lines.
  static ControlReply WaitForLines(RunWindow& window, const std::string& request, size_t lines) {
    ControlReply reply;
    for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start); Pause()) {
      reply = window.control->Request(request);
      if (reply.lines.size() >= lines) break;
    }
    return reply;
  }

  // The items of the popup menu that is open now, as the test kit labels them.
  static Lines OpenMenu(RunWindow& window, std::string* hwnd) {
    ControlReply menus = WaitForLines(window, "menus", 1);
    if (menus.lines.size() != 1) return {};
    Lines fields = Fields(menus.lines[0]);
    *hwnd = fields[0];
    return Lines(fields.begin() + 1, fields.end());
  }

  static void Notify(RunWindow& window, uint32_t what) {
    window.control->Request("post " + window.hwnd + " " + std::to_string(kTrayNotification) + " " +
                            std::to_string(kTrayIconId) + " " + std::to_string(what));
  }

  static bool Shown(RunWindow& window) {
    for (const std::string& line : window.control->Request("windows").lines) {
      Lines fields = Fields(line);
      if (fields.size() >= 5 && fields[0] == window.hwnd) return fields[4] == "1";
    }
    return false;
  }

  static bool WaitUntilShown(RunWindow& window, bool shown) {
    for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start); Pause())
      if (Shown(window) == shown) return true;
    return false;
  }

  ZovSandbox sandbox_;
};

}  // namespace

TEST_F(MenusRun, ScriptItemsJoinTheMenuBarGreyedAndOnlyAnEnabledOneReachesWmcommand) {
  std::string first = Gate("first"), second = Gate("second");
  std::string script = sandbox_.WriteScript(
      "menus.zov", "valof (let open = menu (\"&File_&Open\", 201) in (menu (\"&Edit_&Copy_&Plain\", 202); "
                   "menu (\"&Edit_&Mode_&Fast\", 203); menu (\"&Edit_&Copy_&Again\", 204); " +
                       WaitAt(first) + "; enable open; " + WaitAt(second) + "; res wmcommand ()))");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = FindMainWindow(run.pid());
  ASSERT_FALSE(window.hwnd.empty()) << run.ErrorText();
  Lines bar = {"&File >",           "  101 &Find",      "  102 &Save",         "  118 &Convert to Excel",
               "  103 &Print",      "  104 E&xit",      "  201 &Open (greyed)", "&Edit >",
               "  &Copy >",         "    202 &Plain (greyed)", "  &Mode >",    "    203 &Fast (greyed)",
               "  &Copy >",         "    204 &Again (greyed)"};
  EXPECT_EQ(WaitForLines(window, "menubar " + window.hwnd, bar.size()).lines, bar);
  EXPECT_EQ(window.control->Request("choosemenu " + window.hwnd + " 201").value, "greyed");

  ASSERT_TRUE(OpenGate(first));
  for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start) && bar[6] != "  201 &Open"; Pause())
    bar = window.control->Request("menubar " + window.hwnd).lines;
  EXPECT_EQ(bar[6], "  201 &Open");
  EXPECT_EQ(window.control->Request("choosemenu " + window.hwnd + " 202").value, "greyed");
  EXPECT_EQ(window.control->Request("choosemenu " + window.hwnd + " 999").value, "no such item");
  EXPECT_EQ(Ask(window, "queues " + window.hwnd).lines, (Lines{"keyboard", "mouse", "command"}));
  Ask(window, "choosemenu " + window.hwnd + " 201");
  ASSERT_TRUE(OpenGate(second));
  EXPECT_EQ(Result(run, "201"), "201");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST_F(MenusRun, ARightClickOnTheTrayIconShowsThePopupItemsBetweenSeparatorsEveryTime) {
  std::string gate = Gate("gate");
  std::string script = sandbox_.WriteScript(
      "tray.zov", "valof (menu (\"TNAOne\", 301); (let two = menu (\"TNATwo\", 302) in enable two); "
                  "menu (\"TNA&Three\", 303); \"shown\"; " + WaitAt(gate) + "; res wmcommand ())");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 2);
  const Lines tray = {"109 Toggle Window Display (default)", "-", "301 One (greyed)", "302 Two", "303 &Three (greyed)",
                      "-", "104 Exit"};
  std::string menu;
  Notify(window, kRightClick);
  EXPECT_EQ(OpenMenu(window, &menu), tray);
  Ask(window, "post " + menu + " 16 0 0");  // dismissed: the copied items leave the tray menu
  EXPECT_TRUE(window.control->Request("menus").lines.empty());

  Notify(window, kRightClick);
  EXPECT_EQ(OpenMenu(window, &menu), tray);
  Ask(window, "choose " + menu + " 302");

  Notify(window, kDoubleClick);
  EXPECT_TRUE(WaitUntilShown(window, false));
  Notify(window, kDoubleClick);
  EXPECT_TRUE(WaitUntilShown(window, true));
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_EQ(Result(run, "302"), "302");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST(MenuBuiltins, WrongOperandsAreRunTimeErrors) {
  ASSERT_TRUE(private_desktop);
  struct Row {
    const char* script;
    const char* message;
  } rows[] = {
      {"menu \"&File_&Go\"", "menu requires (string, ref)"},
      {"menu (7, \"&File_&Go\")", "menu requires (string, ref)"},
      {"menu (\"&File_&Go\", 7, 8)", "menu requires (string, ref)"},
      {"enable 7", "enable requires menu type"},
      {"disable (\"&File_&Go\", 7)", "disable requires menu type"},
  };
  for (const Row& row : rows) ExpectRunTimeError(row.script, row.message);
}
