// A window record with a headless surface whose display lock is free, as once its thread
// has made the window.
#pragma once
#include <memory>

#include "platform/gdi/window_surface.h"
#include "zov/window/owindow.h"

inline std::unique_ptr<OWindow> TestWindow(int32_t width = 800, int32_t height = 600) {
  auto w = NewOWindowRecord();
  w->surface = std::make_unique<platform::WindowSurface>(platform::MakeHeadlessScreen(), width, height, 0xFFFFFF);
  ReleaseDisplayLock(w.get());
  return w;
}

