// The beep: the X display's bell, or a record of it.
#include "platform/window/beep.h"

#include <mutex>

#include "platform/gdi/screen.h"
#include "platform/gdi/x11_library.h"
#include "platform/threads/waitable.h"

namespace platform {

namespace {

struct Recorded {
  std::mutex mutex;
  std::vector<std::pair<uint32_t, uint32_t>> beeps;
};

Recorded& TheRecorded() {
  static Recorded* recorded = new Recorded();
  return *recorded;
}

// The bell rings with the pitch and length it is set to; the display's own ones come back
// once it has rung (-1 restores them).
bool RingBell(uint32_t frequency_hz, uint32_t duration_ms) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XKeyboardControl bell{};
  bell.bell_pitch = static_cast<int>(frequency_hz);
  bell.bell_duration = static_cast<int>(duration_ms);
  XChangeKeyboardControl(display, KBBellPitch | KBBellDuration, &bell);
  XBell(display, 0);
  bell.bell_pitch = -1;
  bell.bell_duration = -1;
  XChangeKeyboardControl(display, KBBellPitch | KBBellDuration, &bell);
  XCloseDisplay(display);
  Sleep(duration_ms);
  return true;
}

}  // namespace

bool Beep(uint32_t frequency_hz, uint32_t duration_ms) {
  if (ScreenFromEnvironment()) return RingBell(frequency_hz, duration_ms);
  std::lock_guard<std::mutex> lock(TheRecorded().mutex);
  TheRecorded().beeps.emplace_back(frequency_hz, duration_ms);
  return true;
}

std::vector<std::pair<uint32_t, uint32_t>> RecordedBeeps() {
  std::lock_guard<std::mutex> lock(TheRecorded().mutex);
  return TheRecorded().beeps;
}

}  // namespace platform
