// Message boxes where nobody can see them: policy, log with the default, or left open for
// the control socket.
#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"
#include "platform/threads/waitable.h"
#include "platform/window/message_box.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace platform;
using platform::testing::ControlClient;
using platform::testing::TestProcess;

namespace {

std::string WritePolicy(const std::string& rules) {
  std::string path = std::string(std::getenv("TARVO_DESKTOP")) + "/policy-" + std::to_string(std::rand());
  std::ofstream(path) << rules;
  return path;
}

std::string AskInPeer(const std::string& policy, const std::string& caption, const std::string& text, uint32_t style,
                      std::string* errorText = nullptr) {
  TestProcess box("window_peer", {"--box", caption, text, std::to_string(style)}, {"TARVO_BOX_POLICY=" + policy});
  std::string answer = box.ReadLine();
  box.Wait();
  if (errorText) *errorText = box.ErrorText();
  return answer;
}

// The boxes a peer's control socket lists, once it lists any (the peer needs a moment to
// start and show its box).
platform::testing::ControlReply ListedBoxes(TestProcess& box) {
  platform::testing::ControlReply listed;
  for (int attempt = 0; attempt < 1000 && listed.lines.empty(); ++attempt) {
    ControlClient control(box.pid());
    if (control.connected()) listed = control.Request("boxes");
    if (listed.lines.empty()) Sleep(10);
  }
  return listed;
}

}  // namespace

TEST(MessageBoxes, WithNoRuleTheDefaultButtonAnswers) {
  struct Case {
    uint32_t style;
    int32_t answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 | MB_ICONERROR, IDRETRY},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON4, IDYES},  // no fourth button: the first
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, IDTRYAGAIN},
      {7, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBox(0, "text", "caption", c.style), c.answer) << c.style;
}

TEST(MessageBoxes, PolicyRulesAnswerByCaptionOrText) {
  std::string policy = WritePolicy(
      "# answers for the batch run\n"
      "caption Save*  => No\n"
      "text *overwrite?* => try again\n"
      "caption Delete => cancel\n");
  EXPECT_EQ(AskInPeer(policy, "Save changes", "Save the file?", MB_YESNOCANCEL), "answer 7");
  EXPECT_EQ(AskInPeer(policy, "Copy", "Really OVERWRITE?", MB_CANCELTRYCONTINUE), "answer 10");
  // A rule naming a button the box lacks does not answer it: the default does, logged.
  std::string logged;
  EXPECT_EQ(AskInPeer(policy, "Delete", "Sure?", MB_YESNO | MB_DEFBUTTON2, &logged), "answer 7");
  EXPECT_NE(logged.find("Delete"), std::string::npos);
}

TEST(MessageBoxes, WithNoRuleCaptionTextAndAnswerGoToStandardError) {
  std::string policy = WritePolicy("caption Other => yes\n");
  std::string logged;
  EXPECT_EQ(AskInPeer(policy, "Zov Execution Serious Error", "Access violation", MB_OK | MB_ICONSTOP, &logged),
            "answer 1");
  EXPECT_NE(logged.find("Zov Execution Serious Error"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Access violation"), std::string::npos) << logged;
  EXPECT_NE(logged.find("OK"), std::string::npos) << logged;
}

TEST(MessageBoxes, LeftOpenBoxIsAnsweredThroughTheControlSocket) {
  std::string policy = WritePolicy("caption Confirm* => open\n");
  TestProcess box("window_peer", {"--box", "Confirm delete", "Delete 3 records?", std::to_string(MB_YESNO)},
                  {"TARVO_BOX_POLICY=" + policy});
  platform::testing::ControlReply listed = ListedBoxes(box);
  ASSERT_EQ(listed.lines.size(), 1u);
  std::string hwnd = listed.lines[0].substr(0, listed.lines[0].find('\t'));
  EXPECT_EQ(listed.lines[0], hwnd + "\tConfirm delete\tDelete 3 records?\tYes,No");
  ControlClient control(box.pid());
  EXPECT_EQ(control.Request("answer " + hwnd + " cancel").value, "no such button");
  ASSERT_TRUE(control.Request("answer " + hwnd + " no").ok);
  EXPECT_EQ(box.ReadLine(), "answer 7");
  EXPECT_EQ(box.Wait(), 0);
}

TEST(MessageBoxes, LeftOpenBoxEndsOnAnAnswerSentFromAnotherThread) {
  std::string policy = WritePolicy("caption Confirm* => open\n");
  TestProcess box("window_peer", {"--box", "Confirm", "Go on?", std::to_string(MB_YESNO)},
                  {"TARVO_BOX_POLICY=" + policy});
  platform::testing::ControlReply listed = ListedBoxes(box);
  ASSERT_EQ(listed.lines.size(), 1u);
  std::string hwnd = listed.lines[0].substr(0, listed.lines[0].find('\t'));
  // The control socket's thread sends WM_COMMAND No: the box's thread handles it while it
  // waits for messages, and its loop must then end. The send's own reply may never come:
  // the answered box's process can end before the control thread writes it.
  ControlClient control(box.pid());
  control.Request("send " + hwnd + " 273 7 0");
  // A box left waiting is killed when the test ends.
  ASSERT_EQ(box.ReadLine(), "answer 7");
  EXPECT_EQ(box.Wait(), 0);
}
