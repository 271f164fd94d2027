// A zov run with its own main window: the script shows an input field and waits in
// wmcommand; a menu command posted to the window through the control socket ends the wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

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

}  // namespace

TEST(WindowCommand, AMenuCommandEndsTheWaitAndTheShownFieldKeepsItsText) {
  ASSERT_TRUE(private_desktop);
  ZovSandbox sandbox;
  std::string script = sandbox.WriteScript(
      "form.zov",
      "let name = \"Al\" in valof (brush (255, 255, 255); field (\"Name\", name, 1200, 1200, 2400, 1); "
      "res (wmcommand nil, name))");
  platform::testing::TestProcess run(BuiltProgram("zov"), {script},
                                     {"TARVO_HEADLESS=1", "XDG_DATA_HOME=" + sandbox.folder() + "/data"});
  // A loaded machine may take seconds before the control socket and the window exist and the
  // field is in.
  std::unique_ptr<platform::testing::ControlClient> control;
  std::string hwnd, field;
  for (int i = 0; i < 3000 && field.empty(); ++i) {
    if (!control || !control->connected()) control = std::make_unique<platform::testing::ControlClient>(run.pid());
    if (control->connected() && hwnd.empty()) hwnd = MainWindowHandle(*control);
    if (!hwnd.empty()) {
      for (const std::string& line : control->Request("displaylist " + hwnd).lines)
        if (line.rfind("  field ", 0) == 0) field = line;
    }
    if (field.empty()) usleep(10000);
  }
  ASSERT_FALSE(field.empty()) << run.ErrorText();
  EXPECT_NE(field.find(" \"Name\" \"Al\" box=1200,1200,3600,"), std::string::npos) << field;

  EXPECT_TRUE(control->Request("post " + hwnd + " 273 42 0").ok);  // WM_COMMAND 42
  EXPECT_NE(run.ReadLineStartingWith("(42, Al)"), "");
  EXPECT_EQ(run.Wait(), 0) << run.ErrorText();
}
