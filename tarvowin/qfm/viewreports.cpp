// Status and progress reports through the frame's private messages.
#include "tarvowin/qfm/viewreports.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/failure.h"
#include "platform/processes/thisprocess.h"
#include "platform/window/window.h"

namespace {

// The frame's messages: progress percent, progress text, progress over, status text.
constexpr uint32_t kProgressPercent = 1124;
constexpr uint32_t kProgressText = 1125;
constexpr uint32_t kProgressOver = 1126;
constexpr uint32_t kStatusText = 1129;
// Counts the ending zero, which leaves 32766 characters of text.
constexpr size_t kProgressTextSize = 32767;

// Atomic, so one thread can read the handle while another sets it.
std::atomic<platform::HWND> view_window{0};

// The text travels as a bare pointer, and ProgressText frees its buffer on return. The message
// must therefore be sent and handled before this returns, not posted.
void SendToFrame(platform::HWND window, uint32_t message, platform::WPARAM wParam, const char* text) {
  if (window == 0) return;
  platform::SendMessage(platform::GetParent(window), message, wParam, reinterpret_cast<platform::LPARAM>(text));
}

}  // namespace

void SetViewWindow(platform::HWND view) {
  view_window.store(view);
  SetBoxOwner(view);
}

platform::HWND ViewWindow() { return view_window.load(); }

void SetStatusText(const char* text) { SendToFrame(ViewWindow(), kStatusText, 0, text); }

void ProgressPercent(platform::HWND window, int32_t done, int32_t total) {
  if (total == 0) return;
  // Multiplies before dividing, since 3 / 7 would already be 0: 3 of 7 gives 300 / 7 = 42. The
  // 64-bit product keeps a done above 21474836 from overflowing.
  const int64_t percent = static_cast<int64_t>(done) * 100 / total;
  SendToFrame(window, kProgressPercent, static_cast<platform::WPARAM>(percent), nullptr);
}

void ProgressText(platform::HWND window, int32_t percent, const char* format, ...) {
  std::vector<char> text(kProgressTextSize);
  va_list args;
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  SendToFrame(window, kProgressText, static_cast<platform::WPARAM>(percent), text.data());
}

void ProgressMessage(platform::HWND window, const char* text) { SendToFrame(window, kProgressOver, 0, text); }

void AbortClient() {
  // The window goes first, while the process can still run its destroy handling.
  if (platform::HWND view = ViewWindow(); view != 0) platform::DestroyWindow(view);
  platform::ExitProcess(1);
}
