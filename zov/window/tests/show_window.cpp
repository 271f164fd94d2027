// A program that shows one interpreter window with a text and a rectangle, saves the
// window's picture as PNG, says "ready", and closes the window when its input ends.
//   show_window PNG [screen]
// With "screen" the window goes to the X display named by DISPLAY.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "zov/window/caches.h"
#include "zov/window/display_list.h"
#include "zov/window/window_thread.h"
#include "zov/window/windows.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // Decided before any thread starts: tests run with TARVO_HEADLESS set.
  if (argc > 2 && std::strcmp(argv[2], "screen") == 0) unsetenv("TARVO_HEADLESS");
  OWindow* w = CreateOWindow("Zov Execution", 5, 0, 0, 0, 0, 0, 3600, 2400, nullptr);
  SetCurrentOutputWindow(w);
  w->current_x = 600;
  w->current_y = 600;
  AddTextItem(w, "Hello");
  w->current_x = 600;
  w->current_y = 1200;
  w->pen_width = 26;
  w->pen_colour = platform::MakeColour(200, 0, 0);
  w->brush = w->brush_cache->Get({platform::kBsSolid, platform::MakeColour(0, 120, 255), 0});
  AddRectItem(w, 2400, 900);
  // Idle twice in a row a moment apart: a paint in flight between threads is not missed.
  for (int quiet = 0, i = 0; quiet < 2 && i < 4000; ++i) {
    quiet = platform::AllUiThreadsIdle() ? quiet + 1 : 0;
    platform::Sleep(5);
  }
  if (!w->surface->SavePng(argv[1])) return 3;
  std::printf("ready %s\n", w->surface->screen().IsHeadless() ? "headless" : "screen");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  CloseOWindow(w);
  SetCurrentOutputWindow(nullptr);
  UnlinkOWindow(w);
  return 0;
}
