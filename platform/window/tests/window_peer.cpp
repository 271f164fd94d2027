// A window in a process of its own, for tests of what crosses processes.
//   window_peer TITLE          makes a top-level window of class "PeerWindow" titled TITLE
//                              and prints "hwnd H message M" (M: the id of "NrvActionExit")
//                              and "ready"; each WM_COMMAND, WM_CHAR, WM_TIMER, left button
//                              message and message of WM_USER or above that it gets is printed as "got MSG WPARAM
//                              LPARAM"; sent WM_USER+1 answers 2*wParam+1; WM_USER+2 starts
//                              timer 7 of an hour; sent WM_USER+4 sends WM_USER+5 (wParam 4)
//                              to the window wParam names and answers its answer + 1. It ends when standard input closes.
//   window_peer --box CAPTION TEXT STYLE   shows a message box and prints "answer N".
#include "platform/desktop/atoms.h"
#include "platform/threads/thread.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace platform;

namespace {

LRESULT PeerProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND || message == WM_CHAR || message == WM_TIMER || message == WM_LBUTTONDOWN ||
      message == WM_LBUTTONUP || message >= WM_USER) {
    std::printf("got %u %llu %lld\n", message, static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
    std::fflush(stdout);
  }
  if (message == WM_USER + 1) return static_cast<LRESULT>(2 * wParam + 1);
  if (message == WM_USER + 2) SetTimer(hwnd, 7, 3600000);
  if (message == WM_USER + 4) return SendMessage(static_cast<HWND>(wParam), WM_USER + 5, 4, 0) + 1;
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--box") == 0) {
    int32_t answer = MessageBox(0, argv[3], argv[2], static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)));
    std::printf("answer %d\n", answer);
    return 0;
  }
  if (argc != 2) return 2;
  RegisterClass(WindowClass{"PeerWindow", PeerProc, 0});
  HWND hwnd = CreateWindowEx(0, "PeerWindow", argv[1], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200, 0, 0, nullptr);
  if (!hwnd) return 3;
  std::printf("hwnd %u message %u\nready\n", hwnd, RegisterWindowMessage("NrvActionExit"));
  std::fflush(stdout);
  auto watcher = Thread::Start([hwnd]() -> uint32_t {
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    PostMessage(hwnd, WM_CLOSE, 0, 0);
    return 0;
  });
  Message message;
  while (GetMessage(&message, 0, 0, 0) > 0) {
    TranslateMessage(message);
    DispatchMessage(message);
  }
  return 0;
}
