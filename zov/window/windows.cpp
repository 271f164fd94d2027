// The window list, the current output window, and text output into the current window.
#include "zov/window/windows.h"

#include <atomic>
#include <mutex>
#include <string>

#include "zov/window/display_list.h"
#include "zov/window/win32_numbers.h"

namespace {

// Keeps the window records in one singly linked list, newest first, and turns script output into
// text items of the current window. The list head and the records' links change under list_lock,
// while the current window is a separate atomic that is read without the lock. Write strips a line
// ending from the text, adds the rest as an item, then has MovePosition move the output position
// of the current window.
std::atomic<OWindow*> current_window{nullptr};
std::mutex list_lock;
OWindow* window_list = nullptr;

constexpr char kEsc = 27;

}  // namespace

OWindow* CurrentOutputWindow() { return current_window.load(); }
void SetCurrentOutputWindow(OWindow* w) { current_window.store(w); }

void LinkOWindow(OWindow* w) {
  std::lock_guard<std::mutex> guard(list_lock);
  w->next = window_list;
  window_list = w;
}

void UnlinkFromWindowList(OWindow* w) {
  std::lock_guard<std::mutex> guard(list_lock);
  // Walks the links rather than the records, so the head and a middle record are taken out by the
  // same assignment; a record not on the list changes nothing.
  for (OWindow** at = &window_list; *at; at = &(*at)->next) {
    if (*at == w) {
      *at = w->next;
      break;
    }
  }
  if (current_window.load() == w) current_window.store(nullptr);
}

OWindow* FirstOWindow() {
  std::lock_guard<std::mutex> guard(list_lock);
  return window_list;
}

OWindow* OWindowOfHandle(uint32_t hwnd) {
  std::lock_guard<std::mutex> guard(list_lock);
  for (OWindow* w = window_list; w; w = w->next) {
    if (w->hwnd == hwnd && hwnd != 0) return w;
  }
  return nullptr;
}

OWindow* TopLevelWindow(OWindow* w) {
  while (w->parent) w = w->parent;
  return w;
}

void WindowSink::Write(const char* bytes, int32_t length) {
  OWindow* w = CurrentOutputWindow();
  if (!w || length <= 0) return;
  std::string text(bytes, static_cast<size_t>(length));
  // Command lines for a remote viewer are never drawn.
  if (text.front() == kEsc) return;
  bool line_feed = false, carriage_return = false;
  // At most one "\n" and then one "\r" before it come off: "ab\r\n" adds "ab" and sets both flags,
  // while a lone "\n" adds no item and only moves down.
  if (text.back() == '\n') {
    line_feed = true;
    text.pop_back();
  }
  if (!text.empty() && text.back() == '\r') {
    carriage_return = true;
    text.pop_back();
  }
  if (!text.empty()) AddTextItem(w, text);
  MovePosition(line_feed, carriage_return);
}

void WindowSink::MovePosition(bool line_feed, bool carriage_return) {
  OWindow* w = CurrentOutputWindow();
  if (!w) return;
  if (line_feed) w->current_y = AddInt32(w->current_y, AddInt32(w->line_height, w->leading));
  if (carriage_return) w->current_x = w->indent;
}
