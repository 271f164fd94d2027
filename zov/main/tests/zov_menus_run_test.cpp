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

#include "platform/gdi/bitmap.h"
#include "platform/gdi/tests/x_capture.h"
#include "platform/gdi/tests/x_server.h"
#include "platform/testing/test_process.h"
#include "zov/main/tests/run_window.h"
#include "zov/main/tests/run_zov.h"

namespace {

using platform::testing::ControlReply;
using platform::testing::TestProcess;
using Lines = std::vector<std::string>;

const bool private_desktop = platform::testing::UsePrivateDesktop();
// Each run chooses its screen itself: headless runs say so, screen runs get DISPLAY.
const bool screen_chosen_per_run = unsetenv("TARVO_HEADLESS") == 0;

constexpr uint32_t kTrayNotification = 32774;
constexpr uint32_t kTrayIconId = 300;
constexpr uint32_t kDoubleClick = 515;
constexpr uint32_t kRightClick = 517;

class MenusRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    ASSERT_TRUE(screen_chosen_per_run);
  }

  // A FIFO the script waits at by reading it.
  std::string Gate(const std::string& name) {
    std::string gate = sandbox_.folder() + "/" + name;
    EXPECT_EQ(mkfifo(gate.c_str(), 0600), 0);
    return gate;
  }

  static std::string WaitAt(const std::string& gate) { return "(let g = input \"" + gate + "\" in \"\")"; }

  std::vector<std::string> Environment(const std::string& screen = "TARVO_HEADLESS=1") {
    std::string policy = sandbox_.WriteScript("box-policy", "caption popup menu => open\n");
    return {"XDG_DATA_HOME=" + sandbox_.folder() + "/data", "TARVO_BOX_POLICY=" + policy, screen};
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

// Text in the symbol face shows its shapes, not letters: which way each triangle points is
// told by where its ink is widest.
TEST_F(MenusRun, TheSymbolFacesGlyphsShowInTheWindowAsArrowAndTriangles) {
  std::string gate = Gate("gate");
  std::string script = sandbox_.WriteScript(
      "symbols.zov", "valof (font (\"Marlett\", 24); absco (1200, 1200); \"8\"; absco (2400, 1200); \"t\"; "
                     "absco (3600, 1200); \"u\"; " + WaitAt(gate) + "; res 0)");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 4);
  platform::Bitmap picture = SavedPicture(window, sandbox_.folder() + "/symbols.png");
  ASSERT_FALSE(picture.IsEmpty());
  // Each glyph's em square: 24 points at 96 dots an inch are 32 pixels, from 96, 192, 288.
  struct Glyph {
    int32_t left;
    const char* points;
  } glyphs[] = {{96, "right"}, {192, "up"}, {288, "down"}};
  for (const Glyph& glyph : glyphs) {
    platform::Rect box;
    for (int32_t y = 96; y < 96 + 32; ++y)
      for (int32_t x = glyph.left; x < glyph.left + 32; ++x)
        if (picture.PixelAt(x, y) == 0) box = platform::UnionRects(box, {x, y, x + 1, y + 1});
    ASSERT_FALSE(box.IsEmpty()) << glyph.points;
    auto dark = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
      int n = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) n += picture.PixelAt(x, y) == 0;
      return n;
    };
    int left = dark(box.left, box.top, box.left + 1, box.bottom), right = dark(box.right - 1, box.top, box.right, box.bottom);
    int top = dark(box.left, box.top, box.right, box.top + 1), bottom = dark(box.left, box.bottom - 1, box.right, box.bottom);
    std::string seen = left > 3 * right ? "right" : top > 3 * bottom ? "down" : bottom > 3 * top ? "up" : "?";
    EXPECT_EQ(seen, glyph.points);
  }
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

// With no window manager the window's menu bar is the top 20 pixels of the screen, File its
// first title; its menu opens below it, Exit the fifth of its 20-pixel items.
TEST_F(MenusRun, OnAScreenTheBarOpensFileWithAClickAndExitEndsAFinishedRun) {
  PrivateXServer server("1024x768x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  std::string script = sandbox_.WriteScript("finished.zov", "menu (\"&Edit_&Copy_&Plain\", 202); \"Finished\"");
  TestProcess run(Zov(), {script}, Environment("DISPLAY=" + server.display()));
  RunWindow window = WaitUntilCompleted(run.pid());
  ASSERT_FALSE(window.hwnd.empty()) << run.ErrorText();
  auto xdotool = [&](const std::vector<std::string>& args) {
    TestProcess tool("/usr/bin/xdotool", args, {"DISPLAY=" + server.display()});
    EXPECT_EQ(tool.Wait(), 0) << tool.ErrorText();
  };
  // The bar's text is dark on its light strip; the client area below it starts white.
  std::vector<uint32_t> shot = CaptureScreen(server.display(), 200, 40);
  ASSERT_EQ(shot.size(), 200u * 40u);
  int dark = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) dark += shot[y * 200 + x] < 0x404040;
  EXPECT_GT(dark, 20);
  EXPECT_EQ(shot[30 * 200 + 150], 0xFFFFFFu);

  xdotool({"mousemove", "15", "10", "click", "1"});
  std::string menu;
  EXPECT_EQ(OpenMenu(window, &menu),
            (Lines{"101 &Find", "102 &Save", "118 &Convert to Excel", "103 &Print", "104 E&xit"}));
  const char* screenshot = std::getenv("TARVO_MENU_SCREENSHOT");
  if (screenshot && *screenshot) {
    TestProcess shoot("/usr/bin/import", {"-window", "root", "-crop", "420x200+0+0", screenshot},
                      {"DISPLAY=" + server.display()});
    EXPECT_EQ(shoot.Wait(), 0) << shoot.ErrorText();
  }
  xdotool({"mousemove", "40", "111", "click", "1"});
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

// The keys work the bar as the mouse does: Alt+F opens File, Left moves round to Edit,
// Right on its Copy opens the submenu, Left closes it again, Return opens it and chooses
// its first item.
TEST_F(MenusRun, OnAScreenTheKeysOpenTheBarsMenusAndMoveAlongThem) {
  PrivateXServer server("1024x768x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  std::string gate = Gate("gate");
  std::string script = sandbox_.WriteScript(
      "keys.zov", "valof ((let plain = menu (\"&Edit_&Copy_&Plain\", 202) in enable plain); \"keys\"; " +
                      WaitAt(gate) + "; res 0)");
  TestProcess run(Zov(), {script}, Environment("DISPLAY=" + server.display()));
  RunWindow window = Started(run, 2);
  // The labels of the open menus, the innermost last.
  auto open_menus = [&](size_t count) {
    Lines labels;
    ControlReply menus = WaitForLines(window, "menus", count);
    for (const std::string& line : menus.lines) {
      Lines fields = Fields(line);
      for (size_t i = 1; i < fields.size(); ++i) labels.push_back(fields[i]);
    }
    return labels;
  };
  auto key = [&](const char* vk) { Ask(window, "key " + window.hwnd + " " + vk); };
  const Lines file = {"101 &Find", "102 &Save", "118 &Convert to Excel", "103 &Print", "104 E&xit"};
  window.control->Request("post " + window.hwnd + " 262 102 0");  // WM_SYSCHAR 'f'
  EXPECT_EQ(open_menus(1), file);
  key("0x25");  // Left
  EXPECT_EQ(open_menus(1), (Lines{"&Copy >"}));
  key("0x27");  // Right
  EXPECT_EQ(open_menus(2).size(), 2u);
  key("0x25");  // Left
  EXPECT_EQ(open_menus(1), (Lines{"&Copy >"}));
  key("0x0D");  // Return
  EXPECT_EQ(open_menus(2).size(), 2u);
  key("0x0D");
  EXPECT_EQ(Ask(window, "queues " + window.hwnd).lines, (Lines{"keyboard", "mouse", "command 202"}));
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_NE(WaitUntilCompleted(run.pid()).title.find(" Completed at "), std::string::npos);
  // WM_CLOSE. The process may end before it answers, so its exit is what tells.
  window.control->Request("post " + window.hwnd + " 16 0 0");
  EXPECT_EQ(WaitForExit(run), 0);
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
