// Stands in for the progress-bar script: started as "zov ProgressBar.zov CAPTION", it shows
// a window titled "Progress Bar" and appends "caption CAPTION" and then "command N" for each
// WM_COMMAND to the file that TDP_PROGRESS_LOG names; it ends after command -1.
#include <cstdio>
#include <cstdlib>

#include "platform/window/window.h"

using namespace platform;

namespace {

std::FILE* log_file = nullptr;

LRESULT StandinProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    int32_t command = static_cast<int32_t>(static_cast<uint32_t>(wParam));
    std::fprintf(log_file, "command %d\n", command);
    std::fflush(log_file);
    if (command == -1) DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = std::getenv("TDP_PROGRESS_LOG");
  if (argc != 3 || path == nullptr) return 2;
  log_file = std::fopen(path, "a");
  if (log_file == nullptr) return 3;
  std::fprintf(log_file, "script %s\ncaption %s\n", argv[1], argv[2]);
  std::fflush(log_file);
  RegisterClass(WindowClass{"ProgressStandin", StandinProc, 0});
  HWND hwnd = CreateWindowEx(0, "ProgressStandin", "Progress Bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 60, 0,
                             0, nullptr);
  if (!hwnd) return 4;
  Message message;
  while (GetMessage(&message, 0, 0, 0) > 0) DispatchMessage(message);
  return 0;
}
