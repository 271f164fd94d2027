// The dialog builtins run from compiled scripts: answered through the answer policy, the
// font dialog left open and read as the test kit reads it, and their operand errors.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/desktop/locked_file.h"
#include "platform/testing/test_process.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "zov/builtins/tests/headless_window_fixture.h"
#include "zov/core/tests/zov_test_support.h"

namespace {

// Each test drives the dialog builtins in this process: a rules line goes into the policy file, a
// one-line script is run, and the value it returns is compared in its described form, where
// strings keep their quotes. The policy file is shared by the tests, so rules have to be written
// before the script that opens the dialog, and they stay until the next write. The font test has
// its dialog left open instead and answers it from a second thread. This constant is set during
// static initialisation, ahead of any test body, and its result is kept for the fixture to check.
const bool private_desktop = platform::testing::UsePrivateDesktop();

class DialogBuiltins : public HeadlessOutputWindowTest {
 protected:
  // A failed assertion returns from here at once, so the window is not set up without the private
  // desktop, and GoogleTest then skips the test body.
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    HeadlessOutputWindowTest::SetUp();
  }
};

// Opening the stream truncates the file, so the new rules replace the old ones whole. The
// temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a script can read it.
void UsePolicy(const std::string& rules) { std::ofstream(platform::DesktopPath("box-policy")) << rules; }

}  // namespace

// The messagebox rows pin two result forms. With three operands, or a fourth of 0, cancel gives 0
// while ok and no give 1; with a fourth of 1 the button's own number comes back: 1, 2 or 7. A
// cancelled choosefont hands back its operands unchanged, even a colour part of 300.
TEST_F(DialogBuiltins, AnswersThroughThePolicy) {
  struct Case {
    const char* rules;
    const char* script;
    const char* answer;
  } cases[] = {
      {"caption Q => ok", "messagebox (\"Save?\", \"Q\", 1)", "1"},
      {"caption Q => cancel", "messagebox (\"Save?\", \"Q\", 1)", "0"},
      {"caption Q => ok", "messagebox (\"Save?\", \"Q\", 1, 1)", "1"},
      {"caption Q => cancel", "messagebox (\"Save?\", \"Q\", 1, 1)", "2"},
      {"caption Q => no", "messagebox (\"Save?\", \"Q\", 3, 0)", "1"},
      {"caption Q => no", "messagebox (\"Save?\", \"Q\", 3, 1)", "7"},
      {"text Sure? => ok", "ask (\"Sure?\", \"Q\")", "1"},
      {"text Sure? => cancel", "ask (\"Sure?\", \"Q\")", "0"},
      {"caption Open => ok | folder=C:\\docs | file=a.txt | file=b.txt",
       "openbrowsewindow ((\"Text\", \"*.txt\"), \"docs\", \"\", 512)", "\"C:\\docs;a.txt;b.txt\""},
      {"caption Open => ok | file=a.txt", "openbrowsewindow ((\"Text\", \"*.txt\"), \"C:\\docs\")", "\"C:\\docs\\a.txt\""},
      {"caption Open => cancel", "openbrowsewindow ((\"Text\", \"*.txt\"), \"C:\\docs\", \"a.txt\")", "\"\""},
      {"caption Save As => cancel", "getsavefilename ((\"Text\", \"*.txt\", \"Table\", \"*.csv\"), \"C:\\out\", \"x\")",
       "(\"\", 1)"},
      {"caption Save As => ok | path=C:\\out\\x.csv | filter=2",
       "getsavefilename ((\"Text\", \"*.txt\", \"Table\", \"*.csv\"), \"C:\\out\", \"x\")", "(\"C:\\out\\x.csv\", 2)"},
      {"caption Save As => ok", "getsavefilename ((\"Text\", \"*.txt\"), \"C:\\out\", \"x\", \"txt\")",
       "(\"C:\\out\\x.txt\", 1)"},
      {"caption Font => ok", "choosefont (\"Arial Bold\", 10, (0, 0, 0))", "(\"Arial Bold\", 10, (0, 0, 0))"},
      {"caption Font => ok | bold=0 | italic | size=14 | colour=1,2,3", "choosefont (\"arial BOLD\", 10, (0, 0, 0))",
       "(\"arial Italic\", 14, (1, 2, 3))"},
      {"caption Font => cancel", "choosefont (\"arial BOLD\", 10, (300, 0, 0))", "(\"arial BOLD\", 10, (300, 0, 0))"},
      {"text Pick => ok | folder=C:\\docs", "browseforfolder (\"Pick\", 0, 0)", "\"C:\\docs\""},
      {"text Pick => cancel", "browseforfolder (\"Pick\", 0, 0)", "\"\""},
  };
  for (const Case& c : cases) {
    UsePolicy(c.rules);
    EXPECT_EQ(DescribeValue(RunScript(c.script)), c.answer) << c.script << " with " << c.rules;
  }
}

// The empty string expected here is also what a cancelled dialog gives. In the second row each
// file name would fit alone, but folder, names and two separators come to 2 + 1 + 250 + 1 + 20 =
// 274 characters.
TEST_F(DialogBuiltins, NamesLongerThanTheDialogsBufferGiveNothing) {
  struct Case {
    std::string rules;
    std::string script;
  } cases[] = {
      // A starting name of 300 characters is cut to 259, and with its folder no longer fits.
      {"caption Open => ok", "openbrowsewindow ((\"All\", \"*.*\"), \"C:\\\\\", \"" + std::string(300, 'n') + "\")"},
      {"caption Open => ok | folder=C: | file=" + std::string(250, 'a') + " | file=" + std::string(20, 'b'),
       "openbrowsewindow ((\"All\", \"*.*\"), \"C:\", \"\", 512)"},
  };
  for (const Case& c : cases) {
    UsePolicy(c.rules);
    EXPECT_EQ(DescribeValue(RunScript(c.script)), "\"\"") << c.rules;
  }
}

// The script does not get past choosefont until the dialog is answered, so the reading and
// answering happen on another thread.
TEST_F(DialogBuiltins, FontDialogStartsFromTheFaceItsStyleWordsAndSize) {
  UsePolicy("caption Font => open");
  // Ends the polling if choosefont returns without a matching dialog having appeared; otherwise
  // the join below would wait forever.
  std::atomic<bool> stop = false;
  // Needs no lock: the answerer alone writes it, and the test reads it only after the join.
  std::vector<std::string> seen;
  std::thread answerer([&] {
    while (!stop) {
      for (const platform::OpenDialog& dialog : platform::OpenDialogs()) {
        // A dialog may be listed before it is shown; it is passed over and looked at again on the
        // next round.
        if (dialog.caption != "Font" || !platform::IsWindowVisible(dialog.hwnd)) continue;
        // Read before OK is posted, because the answer closes the dialog and its values go with
        // it.
        seen = dialog.values();
        // Posting queues the message and returns without waiting for the dialog's thread to handle
        // it.
        platform::PostMessage(dialog.hwnd, platform::WM_COMMAND, platform::IDOK, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  RV chosen = RunScript("choosefont (\"Arial Bold\", 10, (0, 0, 0))");
  stop = true;
  answerer.join();
  EXPECT_EQ(DescribeValue(chosen), "(\"Arial Bold\", 10, (0, 0, 0))");
  // The style word is split off the name: "Arial Bold" arrives as face Arial with weight 700, and
  // the result above shows it joined again.
  EXPECT_EQ(seen, (std::vector<std::string>{"face=Arial", "size=10", "weight=700", "italic=0", "underline=0", "strikeout=0",
                                            "colour=0,0,0"}));
}

// No rules are written here, since each script is expected to fail on its operands.
TEST_F(DialogBuiltins, OperandErrors) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"openbrowsewindow (1)", "openbrowsewindow requires tuple of order 2, 3 or 4"},
      {"openbrowsewindow (1, \"d\")", "openbrowsewindow expects tuple of format (tuple, string)"},
      {"openbrowsewindow ((\"a\", \"b\"), \"d\", 3)", "openbrowsewindow expects 3rd arg (if present) to be a string"},
      {"openbrowsewindow ((\"Text\", \"*.txt\", \"x\"), \"d\")",
       "openbrowsewindow expects 1st arg to be tuple of even order (description, mask)"},
      {"openbrowsewindow ((\"Text\", 4), \"d\")", "openbrowsewindow expects 1st arg to be tuple of even order (str, str)"},
      {"getsavefilename ((\"a\", \"b\"), \"d\")", "getsavefilename requires tuple of order 3 or 4"},
      {"getsavefilename ((\"a\", \"b\"), \"d\", 1)", "getsavefilename expects tuple of format (tuple, string, string)"},
      {"getsavefilename ((\"a\", \"b\", \"c\"), \"d\", \"f\")", "getsavefilename expects 1st arg to be tuple of even order (description, mask)"},
      {"getsavefilename ((\"a\", \"b\"), \"d\", \"f\", 4)", "getsavefilename expects 4th arg to be a string"},
      {"browseforfolder (\"t\", 0)", "browseforfolder requires tuple of order 3"},
      {"browseforfolder (\"t\", \"0\", 0)", "browseforfolder expects tuple of format (string, ref, ref)"},
      {"choosefont (\"Arial\", 10)", "choosefont requires tuple of order 3"},
      {"choosefont (1, 10, (0, 0, 0))", "choosefont requires string 1st arg"},
      {"choosefont (\"Arial\", \"10\", (0, 0, 0))", "choosefont requires ref 2nd arg"},
      {"choosefont (\"Arial\", 10, (0, 0))", "choosefont requires 3-tuple 3rd arg"},
      {"messagebox (\"t\", \"c\")", "messagebox requires tuple of order 3 or 4"},
      {"messagebox (1, \"c\", 0)", "messagebox requires arg 1 to be a string"},
      {"messagebox (\"t\", 1, 0)", "messagebox requires arg 2 to be a string"},
      {"messagebox (\"t\", \"c\", \"0\")", "messagebox requires arg 3 to be a ref"},
      {"messagebox (\"t\", \"c\", 0, \"1\")", "messagebox requires arg 4 to be a ref"},
      {"ask (\"t\")", "ask requires"},
  };
  for (const Case& c : cases) EXPECT_NE(ErrorLogOfFailingScript(c.script).find(std::string("line 1, ") + c.message), std::string::npos) << c.script;
}
