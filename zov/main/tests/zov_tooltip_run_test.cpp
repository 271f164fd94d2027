// Tooltips in real zov runs, driven through the test kit: wrong operands stop the script,
// resting the mouse on an item shows its tip beside it (text, title and picture as a user
// sees them in the tip's picture, and on a private X server with its shadow), the mouse
// passes through the tip, and a script that keeps replacing and removing tips while the
// mouse moves over the items runs clean.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/fonts.h"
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

// Two texts with mouse ids 5 and 6, a third (7) to carry a picture; left releases report 77.
constexpr char kItems[] =
    "mouseactive 5; absco (1200, 1200); \"Net\"; mouseactive 6; absco (1200, 3600); \"Gross\"; "
    "mouseactive 7; absco (1200, 6000); \"Picture\"; mouseactive 0; mouseup 77; ";

// The words of a reply's value as numbers.
std::vector<int32_t> Numbers(const std::string& text) {
  std::istringstream words(text);
  std::vector<int32_t> numbers;
  for (int32_t n; words >> n;) numbers.push_back(n);
  return numbers;
}

// Twids to pixels at 96 dots an inch, rounded as the window rounds them.
int32_t Pixels(int32_t twids) { return (twids * 96 + 600) / 1200; }

// Whether a pixel is part of the text drawn on the tip's pale background.
bool Inked(const platform::Bitmap& b, int32_t x, int32_t y) {
  platform::Colour c = b.PixelAt(x, y);
  return (c & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && ((c >> 16) & 0xFF) < 128;
}

// The first column (then row) at or after `from` that holds ink, inside the tip's border.
int32_t FirstInkedColumn(const platform::Bitmap& b, int32_t from) {
  for (int32_t x = from; x < b.width() - 1; ++x)
    for (int32_t y = 1; y < b.height() - 1; ++y)
      if (Inked(b, x, y)) return x;
  return -1;
}
int32_t FirstInkedRow(const platform::Bitmap& b) {
  for (int32_t y = 1; y < b.height() - 1; ++y)
    for (int32_t x = 1; x < b.width() - 1; ++x)
      if (Inked(b, x, y)) return y;
  return -1;
}

class ZovTooltipRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(private_desktop); }

  std::vector<std::string> Environment(const std::string& screen = "TARVO_HEADLESS=1") {
    return {"XDG_DATA_HOME=" + sandbox_.folder() + "/data", screen};
  }

  // The run's tip window: its handle and whether it is shown; empty before it is made.
  std::pair<std::string, bool> Tip(RunWindow& window) {
    for (const std::string& line : Ask(window, "windows").lines) {
      std::vector<std::string> fields;
      std::istringstream in(line);
      for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
      if (fields.size() >= 5 && fields[2] == "NrvTipClass") return {fields[0], fields[4] == "1"};
    }
    return {"", false};
  }

  // The screen point of the bottom-right corner of the window's item with the mouse id; the
  // window's client area lies below its menu bar.
  platform::Point Corner(RunWindow& window, int32_t id) {
    constexpr int32_t kMenuBar = 20;
    std::vector<int32_t> origin = Numbers(Ask(window, "rect " + window.hwnd).value);
    for (const std::string& line : Ask(window, "displaylist " + window.hwnd).lines) {
      if (line.find(" id=" + std::to_string(id) + " ") == std::string::npos) continue;
      std::istringstream words(line);
      std::string kind;
      int32_t left, top, right, bottom;
      words >> kind >> left >> top >> right >> bottom;
      return {origin[0] + Pixels(right), origin[1] + kMenuBar + Pixels(bottom)};
    }
    ADD_FAILURE() << "no item " << id;
    return {};
  }

  platform::Bitmap TipPicture(RunWindow& window, const std::string& tip, const std::string& name) {
    std::string png = sandbox_.folder() + "/" + name + ".png";
    Ask(window, "png " + tip + " " + png);
    return platform::Bitmap::Load(png);
  }

  ZovSandbox sandbox_;
};

}  // namespace

TEST(ZovTooltipErrors, WrongOperandsStopTheScriptWithTheirMessages) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"tooltip (0, \"x\")", "tooltip requires 1st argument be a non-zero ref"},
      {"tooltip (5, 7)", "tooltip requires 2nd argument be a string"},
      {"tooltip (5, \"x\", 7)", "tooltip requires 3rd argument be a string"},
      {"tooltip (5, \"x\", \"t\", \"p\")", "tooltip requires 4th argument be an image"},
      {"tooltip (5, \"x\", \"t\", (b2png (s2b \"\")), 1)", "tooltip requires tuple of order 2, 3 or 4"},
      {"tooltip \"x\"", "tooltip requires tuple or ref"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

TEST_F(ZovTooltipRun, ATipShowsBesideTheHoveredItemAndTheMousePassesThroughIt) {
  // A 300 x 100 picture for the third text.
  platform::Bitmap picture(300, 100, platform::MakeColour(0, 0, 255));
  std::string png = sandbox_.folder() + "/wide.png";
  ASSERT_TRUE(picture.SavePng(png));
  std::string gate = sandbox_.folder() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  std::string script = sandbox_.WriteScript(
      "tips.zov", std::string("valof (") + kItems + "tooltip (5, \"Net amount\"); tooltip 6; tooltip (7, \"Wide\", \"\", b2png (file \"" +
                      png + "\")); (let g = input \"" + gate + "\" in \"\"); res wmcommand ())");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 4);

  Ask(window, "move " + window.hwnd + " 100 100");
  auto [tip, shown] = Tip(window);
  ASSERT_TRUE(shown) << tip;
  std::vector<int32_t> place = Numbers(Ask(window, "rect " + tip).value);
  platform::Point corner = Corner(window, 5);
  EXPECT_EQ(place[0], corner.x);
  EXPECT_EQ(place[1], corner.y);
  // No title line: the text starts two average character widths from the left, at the top.
  platform::Bitmap text = TipPicture(window, tip, "text");
  int32_t average = platform::Font::Create({.height = -12, .face = "Arial"})->metrics().average_char_width;
  int32_t first = FirstInkedColumn(text, 1);
  EXPECT_GE(first, 2 * average);
  EXPECT_LE(first, 2 * average + 2);
  EXPECT_LT(FirstInkedRow(text), 5 + 4);

  // An entry with nothing to show shows no tip.
  Ask(window, "move " + window.hwnd + " 100 292");
  EXPECT_FALSE(Tip(window).second);

  // The picture is shown 150 x 50 at the left, the text right of it.
  Ask(window, "move " + window.hwnd + " 100 484");
  ASSERT_TRUE(Tip(window).second);
  platform::Bitmap wide = TipPicture(window, tip, "wide");
  const platform::Colour blue = platform::MakeColour(0, 0, 255);
  EXPECT_EQ(wide.PixelAt(1, 5), blue);
  EXPECT_EQ(wide.PixelAt(149, 54), blue);
  EXPECT_NE(wide.PixelAt(150, 30), blue);
  EXPECT_NE(wide.PixelAt(75, 55), blue);
  EXPECT_GE(FirstInkedColumn(wide, 151), 150 + 2 * average);
  EXPECT_EQ(wide.height(), 5 + 50 + 5);

  // A click over the tip is the window's: its release reports the mouse-up command.
  Ask(window, "click " + tip + " 2 2");
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_EQ(Result(run, "77"), "77");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST_F(ZovTooltipRun, TooltipZeroRemovesEveryTip) {
  std::string gate = sandbox_.folder() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  std::string script = sandbox_.WriteScript(
      "zero.zov", std::string("valof (") + kItems + "tooltip (5, \"Net amount\"); tooltip (6, \"Gross amount\"); "
                      "tooltip 0; (let g = input \"" + gate + "\" in \"\"); res \"done\")");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 4);
  Ask(window, "move " + window.hwnd + " 100 100");
  EXPECT_FALSE(Tip(window).second);
  Ask(window, "move " + window.hwnd + " 100 292");
  EXPECT_FALSE(Tip(window).second);
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_EQ(Result(run, "done"), "done");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

// The window thread copies tips while the script replaces and removes them.
TEST_F(ZovTooltipRun, ReplacingAndRemovingTipsWhileTheMouseMovesRunsClean) {
  platform::Bitmap picture(8, 8, platform::MakeColour(255, 0, 0));
  std::string png = sandbox_.folder() + "/small.png";
  ASSERT_TRUE(picture.SavePng(png));
  std::string gate = sandbox_.folder() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  std::string script = sandbox_.WriteScript(
      "churn.zov", std::string("valof (") + kItems + "(let g = input \"" + gate + "\" in \"\"); " +
                       "(let p = b2png (file \"" + png + "\") in for i = 1 to 10000 in ("
                       "tooltip (5, \"Net amount\", \"Net\", p); tooltip (6, \"Gross\"); tooltip 5; "
                       "tooltip (7, \"Picture\", \"\", p); tooltip 0)); res \"done\")");
  TestProcess run(Zov(), {script}, Environment());
  RunWindow window = Started(run, 4);
  std::atomic<bool> moving{true};
  std::thread mover([&] {
    platform::testing::ControlClient control(run.pid());
    const char* points[] = {" 100 100", " 100 292", " 100 484", " 400 400"};
    for (size_t i = 0; moving; ++i) {
      control.Request("move " + window.hwnd + points[i % 4]);
      control.Request("idle");
    }
  });
  ASSERT_TRUE(OpenGate(gate));
  std::string result = Result(run, "done");
  moving = false;
  mover.join();
  EXPECT_EQ(result, "done");
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
  EXPECT_EQ(run.ErrorText().find("Sanitizer"), std::string::npos) << run.ErrorText();
}

// With no window manager the main window sits at the top left of the screen, and the tip
// beside the item over it, its shadow falling four pixels down and right.
TEST_F(ZovTooltipRun, OnAScreenTheTipShowsAtTheCornerWithItsShadow) {
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  ASSERT_EQ(unsetenv("TARVO_HEADLESS"), 0);
  std::string gate = sandbox_.folder() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  std::string script = sandbox_.WriteScript(
      "screen.zov", std::string("valof (") + kItems + "tooltip (5, \"Net amount\"); (let g = input \"" + gate +
                        "\" in \"\"); res 0)");
  TestProcess run(Zov(), {script}, Environment("DISPLAY=" + server.display()));
  RunWindow window = Started(run, 4);
  Ask(window, "move " + window.hwnd + " 100 100");
  auto [tip, shown] = Tip(window);
  ASSERT_TRUE(shown);
  std::vector<int32_t> r = Numbers(Ask(window, "rect " + tip).value);
  ASSERT_EQ(r.size(), 4u);
  std::vector<uint32_t> shot;
  auto pixel = [&](int32_t x, int32_t y) { return shot[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; };
  const uint32_t background = 0xFFFFE1, shadow = 0x808080;
  // The screen shows the tip once its window thread has presented it.
  for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start); Pause()) {
    shot = CaptureScreen(server.display(), 640, 480);
    if (shot.size() == 640u * 480u && pixel(r[0] + 2, r[3] - 2) == background) break;
  }
  ASSERT_EQ(shot.size(), 640u * 480u);
  EXPECT_EQ(pixel(r[0] + 2, r[3] - 2), background);
  EXPECT_EQ(pixel(r[2] + 1, r[1] + 8), shadow);
  EXPECT_EQ(pixel(r[0] + 8, r[3] + 1), shadow);
  EXPECT_NE(pixel(r[2] + 1, r[1] + 1), shadow);  // the shadow starts lower
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_NE(WaitUntilCompleted(run.pid()).title.find(" Completed at "), std::string::npos);
  window.control->Request("post " + window.hwnd + " 16 0 0");
  EXPECT_EQ(WaitForExit(run), 0);
}
