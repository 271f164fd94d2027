// The dialog builtins on a private X server: each dialog is a window of its own on the
// display, answered by xdotool's keys and clicks as a user would answer it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gdi/tests/x_server.h"
#include "platform/testing/test_process.h"
#include "zov/main/tests/run_window.h"
#include "zov/main/tests/run_zov.h"

namespace {

using platform::testing::TestProcess;

const bool private_desktop = platform::testing::UsePrivateDesktop();
const bool screen_chosen_per_run = unsetenv("TARVO_HEADLESS") == 0;

// Runs xdotool with the arguments, "%W" standing for the window; its standard output. The
// key or click that answers a dialog ends its window before xdotool has sent all of it (the
// key's release), so xdotool's complaint then is no failure: the answer shows.
std::string Xdotool(const std::string& display, std::vector<std::string> args, const std::string& window = "",
                    bool answers = false) {
  for (std::string& arg : args) {
    if (arg == "%W") arg = window;
  }
  TestProcess tool("/usr/bin/xdotool", args, {"DISPLAY=" + display});
  std::string out = tool.ReadRest();
  int status = tool.Wait();
  if (!answers) {
    EXPECT_EQ(status, 0) << args[0] << ": " << tool.ErrorText();
  }
  return out;
}

// The window's width and height as xdotool reports them.
std::pair<int, int> Size(const std::string& display, const std::string& window) {
  std::istringstream lines(Xdotool(display, {"getwindowgeometry", "--shell", "%W"}, window));
  int width = 0, height = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
  }
  return {width, height};
}

// The texts of the display list's text items, one after another: what the window shows.
std::string ShownText(const std::vector<std::string>& lines) {
  std::string shown;
  for (const std::string& line : lines) {
    size_t start = line.find('"');
    size_t end = line.rfind("\" font=");
    if (line.find("text ") == std::string::npos || start == std::string::npos || end == std::string::npos || end <= start) continue;
    std::string text = line.substr(start + 1, end - start - 1);
    for (size_t at = 0; (at = text.find("\\\\", at)) != std::string::npos; ++at) text.erase(at, 1);
    shown += text;
  }
  return shown;
}

}  // namespace

TEST(ZovDialogsOnScreen, AnsweredByKeysAndClicks) {
  ASSERT_TRUE(private_desktop);
  ASSERT_TRUE(screen_chosen_per_run);
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool must be installed (scripts/packages.d)";
  ZovSandbox sandbox;
  const std::string docs = sandbox.folder() + "/docs";
  std::filesystem::create_directories(docs + "/letters");
  std::ofstream(docs + "/notes.txt") << "notes";
  std::string windowsDocs = docs;
  std::replace(windowsDocs.begin(), windowsDocs.end(), '/', '\\');
  enum class Answer { kReturn, kClickNo, kSwatchThenReturn, kTypeNameThenReturn };
  struct Case {
    std::string script;
    const char* caption;
    Answer answer;
    std::string result;
  } cases[] = {
      {"messagebox (\"Save?\", \"Q\", 4, 1)", "Q", Answer::kReturn, "6"},
      {"messagebox (\"Save?\", \"Q\", 4, 1)", "Q", Answer::kClickNo, "7"},
      // Basic swatch 10, row 1 and column 2 of the grid.
      {"choosecolor ((1, 2, 3), ())", "Color", Answer::kSwatchThenReturn, "((255, 255, 127), ())"},
      {"getsavefilename ((\"Text\", \"*.txt\"), \"" + docs + "\", \"\", \"txt\")", "Save As", Answer::kTypeNameThenReturn,
       "(" + windowsDocs + "\\report.txt, 1)"},
  };
  for (const Case& c : cases) {
    std::string script = sandbox.WriteScript("dialog.zov", c.script);
    TestProcess run(Zov(), {script}, {"XDG_DATA_HOME=" + sandbox.folder() + "/data", "DISPLAY=" + server.display()});
    std::string window = Xdotool(server.display(), {"search", "--sync", "--name", std::string("^") + c.caption + "$"});
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty()) << c.script;
    switch (c.answer) {
      case Answer::kReturn:
        Xdotool(server.display(), {"key", "--window", "%W", "Return"}, window, true);
        break;
      case Answer::kClickNo: {
        // Yes and No, 80 pixels wide and 8 apart, centred 29 pixels above the bottom.
        auto [width, height] = Size(server.display(), window);
        Xdotool(server.display(),
                {"mousemove", "--window", "%W", std::to_string(width / 2 + 44), std::to_string(height - 29), "click", "1"},
                window, true);
        break;
      }
      case Answer::kSwatchThenReturn:
        Xdotool(server.display(), {"mousemove", "--window", "%W", "68", "57", "click", "1"}, window);
        Xdotool(server.display(), {"key", "--window", "%W", "Return"}, window, true);
        break;
      case Answer::kTypeNameThenReturn:
        Xdotool(server.display(), {"type", "--window", "%W", "report"}, window);
        Xdotool(server.display(), {"key", "--window", "%W", "Return"}, window, true);
        break;
    }
    // The answer is the script's value, printed in the main window.
    RunWindow main = WaitUntilCompleted(run.pid());
    ASSERT_TRUE(main.control) << c.script;
    EXPECT_EQ(ShownText(main.control->Request("displaylist " + main.hwnd).lines), c.result) << c.script;
    main.control->Request("post " + main.hwnd + " 16 0 0");
    EXPECT_EQ(WaitForExit(run), 0) << c.script;
  }
}
