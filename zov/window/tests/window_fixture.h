// Test helpers for interpreter windows: a window record with a headless surface whose
// display lock is free, as once its thread has made the window, and waiting for the window
// threads of the process.
#pragma once
#include <memory>

#include "platform/gdi/window_surface.h"
#include "platform/threads/waitable.h"
#include "platform/window/message_queue.h"
#include "zov/window/owindow.h"

inline std::unique_ptr<OWindow> TestWindow(int32_t width = 800, int32_t height = 600) {
  auto w = NewOWindowRecord();
  w->surface = std::make_unique<platform::WindowSurface>(platform::MakeHeadlessScreen(), width, height, 0xFFFFFF);
  ReleaseDisplayLock(w.get());
  return w;
}


// Waits until the window threads have handled everything sent and posted to them, paint
// included.
inline void WaitIdle() {
  for (int quiet = 0, i = 0; quiet < 2 && i < 4000; ++i) {
    quiet = platform::AllUiThreadsIdle() ? quiet + 1 : 0;
    platform::Sleep(5);
  }
}
