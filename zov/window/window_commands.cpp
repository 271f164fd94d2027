// Commands and resizes turned into reports on the command queue.
#include "zov/window/window_commands.h"

#include "zov/window/input_queues.h"
#include "zov/window/twids.h"

namespace {

// Commands the window carries out itself (find, save, print, exit, destroy, display toggle,
// faxing, debugging data, PDF printing): they are never reported to the script.
bool IsWindowOwnCommand(int32_t id) {
  switch (id) {
    case 101: case 102: case 103: case 104: case 107: case 109:
    case 110: case 113: case 115: case 116: case 117: case 118:
      return true;
    default:
      return false;
  }
}

}  // namespace

OWindow* EventWindow(OWindow* w) { return (w->flags2 & kWf2EventsToParent) && w->parent ? w->parent : w; }

void WindowCommand(OWindow* w, platform::WPARAM wParam, platform::LPARAM lParam) {
  // Ids are the script's own 32-bit numbers (timer ids, notification ids, click reports).
  int32_t id = static_cast<int32_t>(static_cast<uint32_t>(wParam));
  int32_t parameter = static_cast<int32_t>(static_cast<uint64_t>(lParam));
  if (id == kCommandQueueParameter) {
    QueueCommand(w, {parameter});
  } else if (id == kCommandWithParameter) {
    QueueCommand(w, {kCommandWithParameter, parameter});
  } else if (IsWindowOwnCommand(id)) {
    return;
  } else if (w->flags2 & kWf2CommandsWithParameter) {
    QueueCommand(w, {id, parameter});
  } else {
    QueueCommand(w, {id});
  }
}

void WindowResized(OWindow* w, int32_t width, int32_t height) {
  w->input_semaphore.Release();
  w->client_width = PixelsToTwidsX(w, width);
  w->client_height = PixelsToTwidsY(w, height);
  OWindow* reported = EventWindow(w);
  if (w->size_command) QueueCommand(reported, {w->size_command, w->client_width, w->client_height});
  if (w->child_size_command) QueueCommand(reported, {w->child_size_command, w->client_width, w->client_height});
}
