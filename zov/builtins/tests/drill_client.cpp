// Stands in for the desktop client's side of the drill hand-off, for tests:
//   drill_client NAME [HOLD_MS]
// owns the semaphore NAME (one unit, maximum one), registers the window message NAME, makes
// a top-level window and prints "ready". On the message it reads the 268 bytes of the block
// "NAME_SHARED" and prints "block " and their hex, or "no block" when there is none. With
// HOLD_MS it holds the semaphore's unit that long from the start ("released" once it gives
// it back). It ends when standard input closes.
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
  std::shared_ptr<Thread> holder;
  if (argc > 2) {
    owned->Wait(kInfinite);
    const uint32_t hold_ms = static_cast<uint32_t>(std::atoi(argv[2]));
    holder = Thread::Start([&owned, hold_ms]() -> uint32_t {
      Sleep(hold_ms);
      owned->Release();
      Say("released");
      return 0;
    });
  }
  Say("ready");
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
  if (holder) WaitFor(*holder, kInfinite);
  return 0;
}
