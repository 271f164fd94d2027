// The report window end to end, headless: keys into the keyboard queue, the title at the
// end, the exit question, the parameter text and the program folder; and the input fields'
// keys in process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/window/controls.h"
#include "platform/window/focus.h"
#include "platform/window/window.h"
#include "reports/runtime/host.h"
#include "reports/runtime/tests/probe_run.h"

namespace {

using platform::testing::TestProcess;

// Set while the program's globals are initialized, before gtest runs a test, so no window is made
// ahead of it. The tests that need it assert the result.
const bool private_desktop = platform::testing::UsePrivateDesktop();

TEST(ReportHost, KeysReachTheReportAndTheFinishedWindowAsksBeforeItCloses) {
  ASSERT_TRUE(private_desktop);
  std::string policy = std::filesystem::temp_directory_path() / ("report-box-policy-" + std::to_string(getpid()));
  std::ofstream(policy) << "caption QUILLAN* => open\n";
  TestProcess probe(ProbePath(), {}, {"PROBE_BODY=keys", "TARVO_BOX_POLICY=" + policy});
  ReportWindow window(probe.pid());
  ASSERT_TRUE(window.found());
  // F1, Left, Right, Insert, Delete and Up (which scrolls and gives nothing), then "q".
  for (const char* key : {"112", "37", "39", "45", "46", "38"}) ASSERT_TRUE(window.Request("key", key).ok) << key;
  ASSERT_TRUE(window.Request("type", "q").ok);
  std::vector<std::string> keys;
  // Seven keys went in but six lines come back. A line for Up would push "key 113", the "q", out
  // of the last place and fail the comparison.
  for (int i = 0; i < 6; ++i) keys.push_back(probe.ReadLine());
  EXPECT_EQ(keys, (std::vector<std::string>{"key 147", "key 31", "key 30", "key 130", "key 127", "key 113"}));

  // The "q" was the last key the report waited for; the title changes once its body is done, while
  // the window stays open.
  std::string title = window.WaitForTitle("Completed at");
  EXPECT_TRUE(std::regex_match(title, std::regex("TARVO Report [0-9]{2}:[0-9]{2}:[0-9]{2}   Completed at "
                                                 "[0-9]{2}:[0-9]{2}:[0-9]{2},   1 pages\\.")))
      << title;

  // Exit asks; No keeps the window, Yes ends the program.
  for (const char* answer : {"no", "yes"}) {
    // A post only queues the message, so the test can go on to find and answer the box that it
    // opens.
    ASSERT_TRUE(window.Request("post", "273 106 0").ok);
    std::vector<std::string> box = window.WaitForBox();
    ASSERT_GE(box.size(), 3u) << answer;
    EXPECT_EQ(box[1], "QUILLAN Computer - WARNING WARNING WARNING!");
    EXPECT_EQ(box[2].rfind("Closing the TARVO Action Server Process is a dangerous step! ", 0), 0u) << box[2];
    platform::testing::ControlClient control(probe.pid());
    ASSERT_TRUE(control.Request("answer " + box[0] + " " + answer).ok) << answer;
    if (std::string(answer) == "no") {
      // Asked right after the answer, HasEnded could be false merely because the program had not
      // acted on No yet, so another request goes between the two.
      control.Request("idle");
      EXPECT_FALSE(HasEnded(probe.pid())) << "No closed the window";
    }
  }
  EXPECT_EQ(probe.Wait(), 0);
  std::filesystem::remove(policy);
}

TEST(ReportHost, TheParameterTextIsTheCommandLineAfterTheProgram) {
  ASSERT_TRUE(private_desktop);
  TestProcess probe(ProbePath(), {"x", "a_b"}, {"PROBE_BODY=parameters"});
  // The two words are joined by a blank and the underscore becomes one: "x a b" is 5 characters,
  // and 73 blanks fill the text up to 78.
  EXPECT_EQ(probe.ReadLine(), "[x a b" + std::string(73, ' ') + "]X32Y");
  // A finished report keeps its window until someone closes it, so the test has to end the process
  // itself.
  probe.Kill();
  probe.Wait();
}

TEST(ReportHost, AQuotedProgramPathKeepsItsBlanksInTheProgramFolder) {
  ASSERT_TRUE(private_desktop);
  // The blanks in this folder's name make the program path one that must be quoted on the command
  // line; cutting it at the first blank would give a wrong folder.
  std::filesystem::path top = std::filesystem::temp_directory_path() / ("report host " + std::to_string(getpid()));
  std::filesystem::create_directories(top / "Reports");
  std::filesystem::copy_file(ProbePath(), top / "Reports" / "probe");
  std::filesystem::permissions(top / "Reports" / "probe", std::filesystem::perms::owner_all);
  TestProcess probe((top / "Reports" / "probe").string(), {}, {"PROBE_BODY=folder"});
  // The program folder is the one above "Reports", not the one that holds the program file,
  // written with backslashes and one at the end.
  std::string expected = top.string() + "/";
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(probe.ReadLine(), expected);
  probe.Kill();
  probe.Wait();
  std::filesystem::remove_all(top);
}

platform::LRESULT ParentProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

// Two fields are enough to show the ring: Tab goes from the first to the second, Enter from the
// second back round to the first, and Down to the second again.
TEST(ReportFields, TabEnterAndDownMoveToTheNextFieldAndAreNotTyped) {
  ASSERT_TRUE(private_desktop);
  // The class QUILLANEDIT must be registered before the fields below can be created from it.
  ASSERT_TRUE(RegisterReportClasses());
  platform::RegisterClass({"FieldsParent", ParentProc, 0});
  platform::HWND parent = platform::CreateWindowEx(0, "FieldsParent", "", 0, 0, 0, 300, 100, 0, 0, nullptr);
  std::vector<platform::HWND> fields;
  for (int i = 0; i < 2; ++i) {
    fields.push_back(platform::CreateWindowEx(0, "QUILLANEDIT", "ab", platform::WS_CHILD | platform::WS_VISIBLE, 0,
                                              30 * i, 100, 20, parent, 100 + i, nullptr));
    ASSERT_NE(fields.back(), 0u);
    // Creating the window alone does not put it into the ring; the fields are added in the order
    // in which the focus is to visit them.
    AddReportField(fields.back());
  }
  platform::SetFocus(fields[0]);
  struct Case {
    uint32_t key;
    platform::HWND focus;
  } cases[] = {{platform::VK_TAB, fields[1]}, {platform::VK_RETURN, fields[0]}, {platform::VK_DOWN, fields[1]}};
  for (const Case& c : cases) {
    // The key goes to whichever field has the focus, so each case starts where the one before it
    // ended and their order matters.
    platform::SendMessage(platform::GetFocus(), platform::WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(platform::GetFocus(), c.focus) << c.key;
  }
  uint32_t start = 0, end = 0;
  platform::SendMessage(fields[1], platform::EM_GETSEL, reinterpret_cast<platform::WPARAM>(&start),
                        reinterpret_cast<platform::LPARAM>(&end));
  EXPECT_EQ(end - start, 2u) << "the next field's text is selected";
  // The "z" replaces the selected "ab". A tab, line feed or return that got through would stay in
  // the text, and a lost selection would leave "ab" in it.
  for (char typed : {'\t', '\n', '\r', 'z'}) platform::SendMessage(fields[1], platform::WM_CHAR, static_cast<uint8_t>(typed), 0);
  EXPECT_EQ(platform::GetWindowText(fields[1]), "z");
  platform::DestroyWindow(parent);
}

}  // namespace
