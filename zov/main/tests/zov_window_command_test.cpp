// Zov runs with their own main windows: the script waits in wmcommand, and a menu command
// posted to the window through the control socket, or the window's activation after the
// script asked for it with activate, ends the wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"
#include "zov/main/tests/run_zov.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

// The first field of a "windows" line: the window's handle.
std::string MainWindowHandle(platform::testing::ControlClient& control) {
  for (const std::string& line : control.Request("windows").lines)
    if (line.find("Zov Execution") != std::string::npos) return line.substr(0, line.find('\t'));
  return "";
}

// A run's main window as the control socket reaches it.
struct ShownWindow {
  std::unique_ptr<platform::testing::ControlClient> control;
  std::string hwnd;
};

// Waits until the display list of the run's main window has a line that begins with
// `prefix` and holds `text`; answers that line (empty when none came). A loaded machine may
// take seconds before the control socket and the window exist and the item is in.
std::string WaitForItem(platform::testing::TestProcess& run, ShownWindow& shown, const std::string& prefix,
                        const std::string& text) {
  for (int i = 0; i < 3000; ++i) {
    if (!shown.control || !shown.control->connected())
      shown.control = std::make_unique<platform::testing::ControlClient>(run.pid());
    if (shown.control->connected() && shown.hwnd.empty()) shown.hwnd = MainWindowHandle(*shown.control);
    if (!shown.hwnd.empty()) {
      for (const std::string& line : shown.control->Request("displaylist " + shown.hwnd).lines)
        if (line.rfind(prefix, 0) == 0 && line.find(text) != std::string::npos) return line;
    }
    usleep(10000);
  }
  return "";
}

std::vector<std::string> RunEnvironment(const ZovSandbox& sandbox) {
  return {"TARVO_HEADLESS=1", "XDG_DATA_HOME=" + sandbox.folder() + "/data"};
}

}  // namespace

TEST(WindowCommand, AMenuCommandEndsTheWaitAndTheShownFieldKeepsItsText) {
  ASSERT_TRUE(private_desktop);
  ZovSandbox sandbox;
  std::string script = sandbox.WriteScript(
      "form.zov",
      "let name = \"Al\" in valof (brush (255, 255, 255); field (\"Name\", name, 1200, 1200, 2400, 1); "
      "res (wmcommand nil, name))");
  platform::testing::TestProcess run(BuiltProgram("zov"), {script}, RunEnvironment(sandbox));
  ShownWindow shown;
  std::string field = WaitForItem(run, shown, "  field ", "");
  ASSERT_FALSE(field.empty()) << run.ErrorText();
  EXPECT_NE(field.find(" \"Name\" \"Al\" box=1200,1200,3600,"), std::string::npos) << field;

  EXPECT_TRUE(shown.control->Request("post " + shown.hwnd + " 273 42 0").ok);  // WM_COMMAND 42
  EXPECT_NE(run.ReadLineStartingWith("(42, Al)"), "");
  EXPECT_EQ(run.Wait(), 0) << run.ErrorText();
}

TEST(WindowCommand, AnActivatedWindowQueuesTheScriptsActivateCommand) {
  ASSERT_TRUE(private_desktop);
  ZovSandbox sandbox;
  // The first command comes once the window is shown (and active); only then is activate set.
  std::string script = sandbox.WriteScript(
      "activated.zov", "valof (\"shown\"; wmcommand nil; activate 77; \"armed\"; res (\"got\", wmcommand nil))");
  // The other run only sleeps: were it waiting for a command, a press could end it, and its
  // closing window would hand the activation back before this test's press.
  std::string other = sandbox.WriteScript("other.zov", "valof (\"other\"; sleep 60000)");
  platform::testing::TestProcess run(BuiltProgram("zov"), {script}, RunEnvironment(sandbox));
  ShownWindow shown;
  ASSERT_NE(WaitForItem(run, shown, "  text ", "shown"), "") << run.ErrorText();
  EXPECT_TRUE(shown.control->Request("post " + shown.hwnd + " 273 1 0").ok);
  ASSERT_NE(WaitForItem(run, shown, "  text ", "armed"), "") << run.ErrorText();

  // Another run's window takes the activation, then a click on this one takes it back.
  platform::testing::TestProcess second(BuiltProgram("zov"), {other}, RunEnvironment(sandbox));
  ShownWindow second_shown;
  ASSERT_NE(WaitForItem(second, second_shown, "  text ", "other"), "") << second.ErrorText();
  // The press activates this window before the press itself is delivered, and the run it wakes
  // can end and close the window first, so the press may answer "no such window": the printed
  // line is what shows that it activated the window.
  EXPECT_TRUE(second_shown.control->Request("press " + second_shown.hwnd + " left 10 10").ok);
  shown.control->Request("press " + shown.hwnd + " left 10 10");
  std::string printed = run.ReadLineStartingWith("shown1armed(got, 77)");
  if (printed.empty()) run.Kill();
  EXPECT_NE(printed, "");
  EXPECT_EQ(run.Wait(), 0) << run.ErrorText();
  second.Kill();
  second.Wait();
}

TEST(WindowCommand, ASuspendedWindowDropsWhatItIsSent) {
  ASSERT_TRUE(private_desktop);
  ZovSandbox sandbox;
  std::string script = sandbox.WriteScript(
      "suspended.zov", "valof (\"shown\"; suspend 1; \"asleep\"; sleep 3000; suspend 0; \"awake\"; res wmcommand nil)");
  platform::testing::TestProcess run(BuiltProgram("zov"), {script}, RunEnvironment(sandbox));
  ShownWindow shown;
  ASSERT_NE(WaitForItem(run, shown, "  text ", "asleep"), "") << run.ErrorText();
  EXPECT_TRUE(shown.control->Request("post " + shown.hwnd + " 273 5 0").ok);  // dropped
  ASSERT_NE(WaitForItem(run, shown, "  text ", "awake"), "") << run.ErrorText();
  EXPECT_TRUE(shown.control->Request("post " + shown.hwnd + " 273 6 0").ok);
  std::string printed = run.ReadLineStartingWith("shownasleepawake");
  if (printed.empty()) run.Kill();
  EXPECT_EQ(printed.substr(0, printed.find('\r')), "shownasleepawake6");
  EXPECT_EQ(run.Wait(), 0) << run.ErrorText();
}
