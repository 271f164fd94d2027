// Windows of other processes: found, posted to, sent to, broadcast to, and driven through
// their control sockets.
#include "platform/desktop/atoms.h"
#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <sstream>

using namespace platform;
using platform::testing::ControlClient;
using platform::testing::TestProcess;

namespace {

// A child process with one window. It owns the process, while hwnd and registered are the values
// the child printed about itself.
struct Peer {
  std::unique_ptr<TestProcess> process;
  HWND hwnd = 0;
  uint32_t registered = 0;
};

Peer StartPeer(const std::string& title) {
  Peer peer;
  peer.process = std::make_unique<TestProcess>("window_peer", std::vector<std::string>{title});
  std::istringstream line(peer.process->ReadLineStartingWith("hwnd "));
  std::string word;
  // The line alternates labels and numbers, so word only swallows the labels. The "ready" line is
  // read next, so no test sends to the peer before it has announced itself.
  line >> word >> peer.hwnd >> word >> peer.registered;
  EXPECT_EQ(peer.process->ReadLine(), "ready");
  return peer;
}

}  // namespace

TEST(DesktopMessages, PostAndSendReachAWindowOfAnotherProcessFoundByTitle) {
  Peer a = StartPeer("Progress Bar");
  ASSERT_NE(a.hwnd, 0u);
  // A null class name matches windows of any class, leaving the title alone to decide.
  HWND found = FindWindow(nullptr, "Progress Bar");
  ASSERT_EQ(found, a.hwnd);
  uint32_t pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(found, &pid), 0u);
  EXPECT_EQ(pid, static_cast<uint32_t>(a.process->pid()));
  EXPECT_EQ(GetClassName(found), "PeerWindow");
  EXPECT_EQ(GetWindowText(found), "Progress Bar");
  EXPECT_TRUE(IsWindowVisible(found));

  ASSERT_TRUE(PostMessage(found, WM_COMMAND, 10055, 0));
  // The peer prints each message as number, wParam, lParam; 273 is WM_COMMAND.
  EXPECT_EQ(a.process->ReadLineStartingWith("got "), "got 273 10055 0");
  // The answer comes from the other process's window procedure: 20 doubled plus 1. WM_USER is
  // 1024, so the peer logs 1025.
  EXPECT_EQ(SendMessage(found, WM_USER + 1, 20, 0), 41);
  EXPECT_EQ(a.process->ReadLineStartingWith("got "), "got 1025 20 0");
  // Posts from one thread arrive in the order posted.
  for (int i = 0; i < 50; ++i) PostMessage(found, WM_USER + 3, static_cast<WPARAM>(i), -i);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(a.process->ReadLineStartingWith("got "), "got 1027 " + std::to_string(i) + " " + std::to_string(-i));
  }
  // WM_SETTEXT carries a pointer, which means nothing in another process once the call has
  // returned, so it can be sent but not posted.
  EXPECT_FALSE(PostMessage(found, WM_SETTEXT, 0, 0));

  // The peer ends by itself when its input closes, and exits with 0. From then on its handle is
  // stale, and sending to it answers 0 instead of waiting for a reply.
  a.process->CloseInput();
  EXPECT_EQ(a.process->Wait(), 0);
  EXPECT_FALSE(IsWindow(found));
  EXPECT_EQ(SendMessage(found, WM_USER + 1, 1, 0), 0);
}

namespace {
// Shared by the tests and never reset, so a WM_USER + 1 reaching this class of window in an
// earlier test would also show in the broadcast check.
std::atomic<int> ownWindowAsked{0};

LRESULT AnswerTimesTen(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 5) return static_cast<LRESULT>(wParam * 10);
  if (message == WM_USER + 1) ++ownWindowAsked;
  return DefWindowProc(hwnd, message, wParam, lParam);
}
}  // namespace

TEST(DesktopMessages, ASenderAnswersWhatIsSentToItWhileItWaits) {
  RegisterClass(WindowClass{"TimesTen", AnswerTimesTen, 0});
  HWND mine = CreateWindowEx(0, "TimesTen", "mine", 0, 0, 0, 10, 10, 0, 0, nullptr);
  ASSERT_NE(mine, 0u);
  Peer a = StartPeer("Asks Back");
  // This thread is blocked in SendMessage while the peer turns to the window it was given.
  // AnswerTimesTen must run inside that wait, or each side would wait for the other.
  EXPECT_EQ(SendMessage(a.hwnd, WM_USER + 4, mine, 0), 41);
  EXPECT_EQ(a.process->ReadLineStartingWith("got 1028"), "got 1028 " + std::to_string(mine) + " 0");
  DestroyWindow(mine);
}

TEST(DesktopMessages, SystemBroadcastSendsToTheOtherProcessesOnly) {
  // The result is ignored because an earlier test may have registered the class already; either
  // test can also run alone.
  RegisterClass(WindowClass{"TimesTen", AnswerTimesTen, 0});
  HWND mine = CreateWindowEx(0, "TimesTen", "mine", 0, 0, 0, 10, 10, 0, 0, nullptr);
  Peer peers[2] = {StartPeer("first"), StartPeer("second")};
  // The result counts the windows reached: the two peers, and not this process's own window, which
  // exists just to show that it is left out.
  EXPECT_EQ(BroadcastSystemMessage(WM_USER + 1, 3, 0), 2);
  for (Peer& p : peers) EXPECT_EQ(p.process->ReadLineStartingWith("got "), "got 1025 3 0");
  EXPECT_EQ(ownWindowAsked.load(), 0);
  DestroyWindow(mine);
}

TEST(DesktopMessages, KilledProcessLeavesNoWindowBehind) {
  Peer a = StartPeer("Doomed");
  ASSERT_TRUE(IsWindow(a.hwnd));
  a.process->Kill();
  // Waits until the killed process is really gone before looking for its windows.
  a.process->Wait();
  EXPECT_FALSE(IsWindow(a.hwnd));
  EXPECT_EQ(FindWindow(nullptr, "Doomed"), 0u);
  EXPECT_FALSE(PostMessage(a.hwnd, WM_USER, 0, 0));

  // The next process to join the desktop clears away what the killed one left.
  std::string folder = std::getenv("TARVO_DESKTOP");
  std::string socketFile = folder + "/p" + std::to_string(a.process->pid()) + ".sock";
  // A killed process has no chance to tidy up, so its socket file is still there although its
  // window already counts as gone. Starting another peer is what removes it.
  EXPECT_EQ(access(socketFile.c_str(), F_OK), 0);
  Peer b = StartPeer("Successor");
  for (const char* name : {"/p%d.sock", "/p%d.live", "/c%d.ctl"}) {
    char file[64];
    std::snprintf(file, sizeof file, name, a.process->pid());
    EXPECT_NE(access((folder + file).c_str(), F_OK), 0) << file;
  }
}

TEST(DesktopMessages, RegisteredMessagesMatchAndBroadcastReachesEveryProcess) {
  Peer peers[3] = {StartPeer("one"), StartPeer("two"), StartPeer("three")};
  uint32_t exitMessage = RegisterWindowMessage("NrvActionExit");
  // Registered messages take numbers from 0xC000 up. The same name must give the same number in
  // every process, or the broadcast below would mean something else to each peer.
  ASSERT_GE(exitMessage, 0xC000u);
  std::vector<HWND> handles;
  for (Peer& p : peers) {
    EXPECT_EQ(p.registered, exitMessage);
    handles.push_back(p.hwnd);
  }
  // Sorting brings equal handles together, so adjacent_find finding none proves the three differ
  // across processes.
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
  ASSERT_TRUE(PostMessage(kHwndBroadcast, exitMessage, 7, 8));
  for (Peer& p : peers) {
    EXPECT_EQ(p.process->ReadLineStartingWith("got "), "got " + std::to_string(exitMessage) + " 7 8");
  }
}

TEST(DesktopMessages, ControlSocketTypesTextAndListsWindows) {
  Peer a = StartPeer("Typing Target");
  ControlClient control(a.process->pid());
  ASSERT_TRUE(control.connected());
  auto windows = control.Request("windows");
  ASSERT_TRUE(windows.ok);
  ASSERT_EQ(windows.lines.size(), 1u);
  EXPECT_EQ(windows.lines[0], std::to_string(a.hwnd) + "\t0\tPeerWindow\tTyping Target\t1");

  ASSERT_TRUE(control.Request("type " + std::to_string(a.hwnd) + " abc").ok);
  EXPECT_TRUE(control.Request("idle 10000").ok);
  for (char c : std::string("abc")) {
    // Each letter arrives as WM_CHAR, 258, with its code as a number: "a" is 97.
    EXPECT_EQ(a.process->ReadLineStartingWith("got 258 "), "got 258 " + std::to_string(c) + " 1");
  }
  // 0x401 is WM_USER + 1, the message the peer answers with double plus 1, so 5 gives 11. Unlike
  // "post", "send" brings that answer back.
  auto sent = control.Request("send " + std::to_string(a.hwnd) + " 0x401 5 0");
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.value, "11");
  ASSERT_TRUE(control.Request("post " + std::to_string(a.hwnd) + " 0x402 0 0").ok);
  EXPECT_EQ(a.process->ReadLineStartingWith("got 1026"), "got 1026 0 0");
  EXPECT_TRUE(control.Request("idle").ok);
  ASSERT_TRUE(control.Request("timer " + std::to_string(a.hwnd) + " 7").ok);
  EXPECT_EQ(a.process->ReadLineStartingWith("got 275"), "got 275 7 0");
  // Timer 7 fires as WM_TIMER, 275, on request; 8 is refused.
  EXPECT_FALSE(control.Request("timer " + std::to_string(a.hwnd) + " 8").ok);
  ASSERT_TRUE(control.Request("click " + std::to_string(a.hwnd) + " 30 40").ok);
  // The point is packed with x in the low word and y in the high: 30 and 40 give 2621470. The
  // press, 513, has the left button's flag in wParam; the release, 514, has none.
  EXPECT_EQ(a.process->ReadLineStartingWith("got 513"), "got 513 1 " + std::to_string(30 | (40 << 16)));
  EXPECT_EQ(a.process->ReadLineStartingWith("got 514"), "got 514 0 " + std::to_string(30 | (40 << 16)));
  EXPECT_FALSE(control.Request("frobnicate").ok);
}
