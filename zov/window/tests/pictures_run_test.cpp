// Scripts run by the real zov, headless: a bitmap printed into the window shows in its
// display list at the twids asked for and in its saved picture; the colour dialog and icon
// answer in what the run prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/gdi/bitmap.h"
#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

constexpr platform::Colour kWhite = 0xFFFFFF;
constexpr platform::Colour kBlue = 0xFF0000;

// The first window of a process whose class is the interpreter window's.
std::string InterpreterWindow(platform::testing::ControlClient& control) {
  for (const std::string& line : control.Request("windows").lines) {
    std::istringstream fields(line);
    std::string hwnd, parent, window_class;
    std::getline(fields, hwnd, '\t');
    std::getline(fields, parent, '\t');
    std::getline(fields, window_class, '\t');
    if (window_class == "oWindow") return hwnd;
  }
  return "";
}

// Runs the real zov, headless, on a one-line script to its end; what it printed and logged.
struct HeadlessRun {
  std::string out;
  std::string err;
  int status;
};

HeadlessRun RunHeadless(const std::filesystem::path& dir, const std::string& line, const std::string& policy) {
  std::string script = dir / "one.zov";
  std::ofstream(script) << line;
  std::string rules = dir / "policy";
  std::ofstream(rules) << policy;
  platform::testing::TestProcess run(std::string(std::getenv("TARVO_BIN")) + "/zov", {script},
                                     {"TARVO_HEADLESS=1", "TARVO_BOX_POLICY=" + rules});
  HeadlessRun result;
  // The run ends its output with a line end of its own.
  for (std::string l = run.ReadLine(); !l.empty(); l = run.ReadLine()) result.out += l.substr(0, l.find('\r'));
  result.status = run.Wait();
  result.err = run.ErrorText();
  return result;
}

}  // namespace

TEST(ZovPictures, PrintedBitmapShowsInTheWindow) {
  ASSERT_TRUE(private_desktop);
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zov_pictures_run_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  platform::Bitmap image(40, 20, kWhite);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) image.SetPixel(x, y, kBlue);
  std::string bmp = dir / "pic.bmp";
  ASSERT_TRUE(image.SaveBmp(bmp));
  std::string go = dir / "go";
  std::string script = dir / "pic.zov";
  // The script waits for the test to have looked before it ends (and its window with it).
  std::ofstream(script) << "let n = 0 in valof (absco (1200, 1200); bitmap (\"" << bmp << "\", 2400, 0); "
                        << "while fileattributes \"" << go << "\" = -1 do n := 0; res \"\")";

  platform::testing::TestProcess run(std::string(std::getenv("TARVO_BIN")) + "/zov", {script}, {"TARVO_HEADLESS=1"});
  // The control socket is served once the run has started.
  std::unique_ptr<platform::testing::ControlClient> connection;
  for (int i = 0; i < 3000; ++i) {
    connection = std::make_unique<platform::testing::ControlClient>(run.pid());
    if (connection->connected()) break;
    usleep(10000);
  }
  ASSERT_TRUE(connection->connected());
  platform::testing::ControlClient& control = *connection;
  std::string hwnd;
  platform::testing::ControlReply list;
  for (int i = 0; i < 3000; ++i) {
    if (hwnd.empty()) hwnd = InterpreterWindow(control);
    if (!hwnd.empty()) {
      list = control.Request("displaylist " + hwnd);
      if (list.lines.size() == 2) break;
    }
    usleep(10000);
  }
  ASSERT_EQ(list.lines.size(), 2u);
  EXPECT_EQ(list.lines[1], "  bitmap 1200 1200 3600 2400 flags=0x0 id=0 file=\"" + bmp + "\"");

  ASSERT_TRUE(control.Request("idle").ok);
  std::string png = dir / "window.png";
  ASSERT_TRUE(control.Request("png " + hwnd + " " + png).ok);
  platform::Bitmap picture = platform::Bitmap::Load(png);
  // 1200..3600 x 1200..2400 twids are pixels 96..288 x 96..192; the left half is blue.
  EXPECT_EQ(picture.PixelAt(96, 96), kBlue);
  EXPECT_EQ(picture.PixelAt(191, 191), kBlue);
  EXPECT_EQ(picture.PixelAt(193, 150), kWhite);
  EXPECT_EQ(picture.PixelAt(95, 150), kWhite);
  EXPECT_EQ(picture.PixelAt(150, 192), kWhite);

  std::ofstream(go) << "go";
  EXPECT_EQ(run.Wait(), 0);
  std::filesystem::remove_all(dir);
}

TEST(ZovPictures, ColourDialogAndIconAnswerInTheRunsOutput) {
  ASSERT_TRUE(private_desktop);
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zov_pictures_answers_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string dialog = "choosecolor ((1, 2, 3), ((9, 8, 7), (255, 255, 255)))";
  // Nobody can see the dialog: with no rule it is Cancel, the operand comes back, and the
  // unanswered dialog is written to standard error.
  HeadlessRun cancelled = RunHeadless(dir, dialog, "");
  EXPECT_EQ(cancelled.out, "((1, 2, 3), ((9, 8, 7), (255, 255, 255)))");
  EXPECT_NE(cancelled.err.find("[colour dialog] Color"), std::string::npos) << cancelled.err;
  EXPECT_EQ(cancelled.status, 0);
  // A rule accepts: the colour and the custom colours other than white.
  HeadlessRun accepted = RunHeadless(dir, dialog, "caption Color => ok\n");
  EXPECT_EQ(accepted.out, "((1, 2, 3), ((9, 8, 7)))");
  // icon answers the error name of a file it cannot load.
  HeadlessRun icon = RunHeadless(dir, "icon \"" + (dir / "missing.ico").string() + "\"", "");
  EXPECT_EQ(icon.out, "ERROR_FILE_NOT_FOUND");
  EXPECT_EQ(icon.status, 0);
  std::filesystem::remove_all(dir);
}
