// Stands in for the desktop client's side of the drill hand-off, for tests:
//   drill_client NAME [hold]
// owns the semaphore NAME (one unit, maximum one), registers the window message NAME, makes
// a top-level window and prints "ready". On the message it reads the 268 bytes of the block
// "NAME_SHARED" and prints "block " and their hex, or "no block" when there is none. With
// "hold" it takes the semaphore's unit at the start and gives it back on an input line
// "release" ("released" once it has), so a test decides how long it is held, whatever the
// machine's load. It ends when standard input closes.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/desktop/atoms.h"
#include "platform/desktop/named_sync.h"
#include "platform/desktop/shared_memory.h"
#include "platform/threads/thread.h"
#include "platform/threads/waitable.h"
#include "platform/window/window.h"

using namespace platform;

namespace {

constexpr size_t kBlockSize = 268;

std::string handoff_name;
uint32_t handoff_message = 0;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void ReadBlock() {
  std::unique_ptr<SharedMemory> block = SharedMemory::Open(handoff_name + "_SHARED");
  if (!block) return Say("no block");
  std::string hex;
  char digits[3];
  for (size_t i = 0; i < kBlockSize; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", block->data()[i]);
    hex += digits;
  }
  Say("block " + hex);
}

LRESULT ClientProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == handoff_message && handoff_message != 0) {
    ReadBlock();
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  handoff_name = argv[1];
  bool existed = false;
  std::unique_ptr<NamedSemaphore> owned = NamedSemaphore::Create(handoff_name, 1, 1, &existed);
  if (!owned) return 3;
  handoff_message = RegisterWindowMessage(handoff_name);
  RegisterClass(WindowClass{"DrillClient", ClientProc, 0});
  HWND hwnd = CreateWindowEx(0, "DrillClient", "Drill client", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, nullptr);
  if (!hwnd) return 3;
  const bool hold = argc > 2 && std::string(argv[2]) == "hold";
  if (hold) owned->Wait(kInfinite);
  Say("ready");
  auto watcher = Thread::Start([hwnd, hold, &owned]() -> uint32_t {
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
      if (hold && std::string(line) == "release\n") {
        owned->Release();
        Say("released");
      }
    }
    PostMessage(hwnd, WM_CLOSE, 0, 0);
    return 0;
  });
  Message message;
  while (GetMessage(&message, 0, 0, 0) > 0) {
    TranslateMessage(message);
    DispatchMessage(message);
  }
  WaitFor(*watcher, kInfinite);
  return 0;
}
