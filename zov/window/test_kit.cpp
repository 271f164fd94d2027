// The interpreter window's commands of the control socket.
#include "zov/window/test_kit.h"

#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/window/control_server.h"
#include "platform/window/window.h"
#include "zov/window/display_list.h"
#include "zov/window/windows.h"

namespace {

// How many handled messages a window keeps.
constexpr size_t kHandledMessagesKept = 256;

struct HandledMessage {
  uint32_t message;
  platform::WPARAM wParam;
  platform::LPARAM lParam;
};

// One record serves all windows; the mutex guards the map and the queues in it.
struct HandledMessages {
  std::mutex mutex;
  std::map<platform::HWND, std::deque<HandledMessage>> windows;
};

// Created on first use and never deleted, so a thread still running at process exit finds it
// intact.
HandledMessages& Handled() {
  static auto* handled = new HandledMessages;
  return *handled;
}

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
  // Leftover bytes too few for a whole value are not printed.
  for (size_t i = 0; i + step <= bytes.size(); i += step) {
    uint32_t value = 0;
    // Bytes are joined lowest first: 2C 01 00 00 gives 300. The inner cast stops bytes from 0x80
    // up from spreading their sign into the higher bits. FE FF FF FF then prints as -2, while
    // single bytes print as 0 to 255.
    for (size_t k = 0; k < step; ++k) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + k])) << (8 * k);
    line += " " + std::to_string(static_cast<int32_t>(value));
  }
  return line + "\n";
}

// The queues are peeked one after another, so the three lines are not one common snapshot if input
// arrives in between.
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

std::string MessagesReply(platform::HWND hwnd, const std::string&) {
  if (!OWindowOfHandle(hwnd)) return "error no such window\n";
  std::string reply;
  HandledMessages& handled = Handled();
  std::lock_guard<std::mutex> lock(handled.mutex);
  // Looked up with find, because indexing would create an entry for a window that has handled
  // nothing.
  auto kept = handled.windows.find(hwnd);
  if (kept != handled.windows.end())
    for (const HandledMessage& m : kept->second)
      reply += std::to_string(m.message) + " " + std::to_string(m.wParam) + " " + std::to_string(m.lParam) + "\n";
  return reply + "ok\n";
}

}  // namespace

// The first message of a window creates its queue. Once 256 are kept, the oldest goes before the
// new one is added, so the size never passes the limit.
void NoteHandledMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  HandledMessages& handled = Handled();
  std::lock_guard<std::mutex> lock(handled.mutex);
  std::deque<HandledMessage>& kept = handled.windows[hwnd];
  if (kept.size() == kHandledMessagesKept) kept.pop_front();
  kept.push_back({message, wParam, lParam});
}

// Without this the map would keep growing, and a later window given the same handle value would
// show the old window's messages. Erasing an unknown handle does nothing.
void ForgetHandledMessages(platform::HWND hwnd) {
  HandledMessages& handled = Handled();
  std::lock_guard<std::mutex> lock(handled.mutex);
  handled.windows.erase(hwnd);
}

// Safe to call for each window: call_once lets only the first call register the commands, even
// when threads race.
void AddWindowControlCommands() {
  static std::once_flag added;
  std::call_once(added, [] {
    platform::AddControlCommand("displaylist", DisplayListReply);
    platform::AddControlCommand("queues", QueuesReply);
    platform::AddControlCommand("scroll", ScrollReply);
    platform::AddControlCommand("messages", MessagesReply);
  });
}
