// The interpreter window's commands of the control socket.
#include "zov/window/test_kit.h"

#include <mutex>
#include <sstream>
#include <string>

#include "platform/window/control_server.h"
#include "platform/window/window.h"
#include "zov/window/display_list.h"
#include "zov/window/windows.h"

namespace {

std::string DisplayListReply(platform::HWND hwnd, const std::string&) {
  OWindow* w = OWindowOfHandle(hwnd);
  if (!w) return "error no such window\n";
  return DumpDisplayList(w) + "ok\n";
}

// A queue's waiting bytes as decimal numbers: one a byte, or one a 32-bit value.
std::string QueueLine(const char* name, ProCon* queue, bool values) {
  std::string bytes = PeekQueued(queue);
  std::string line = name;
  size_t step = values ? 4 : 1;
  for (size_t i = 0; i + step <= bytes.size(); i += step) {
    uint32_t value = 0;
    for (size_t k = 0; k < step; ++k) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + k])) << (8 * k);
    line += " " + std::to_string(static_cast<int32_t>(value));
  }
  return line + "\n";
}

std::string QueuesReply(platform::HWND hwnd, const std::string&) {
  OWindow* w = OWindowOfHandle(hwnd);
  if (!w) return "error no such window\n";
  return QueueLine("keyboard", w->keyboard_queue, false) + QueueLine("mouse", w->mouse_queue, true) +
         QueueLine("command", w->command_queue, true) + "ok\n";
}

std::string ScrollReply(platform::HWND hwnd, const std::string&) {
  OWindow* w = OWindowOfHandle(hwnd);
  if (!w) return "error no such window\n";
  return "ok " + std::to_string(w->scroll_x) + " " + std::to_string(w->scroll_y) + "\n";
}

}  // namespace

void AddWindowControlCommands() {
  static std::once_flag added;
  std::call_once(added, [] {
    platform::AddControlCommand("displaylist", DisplayListReply);
    platform::AddControlCommand("queues", QueuesReply);
    platform::AddControlCommand("scroll", ScrollReply);
  });
}
