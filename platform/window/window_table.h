// The desktop's table of windows, shared by every process: handle, process, thread, parent,
// class, title, rectangle and creation order, and which window is the active one. Handles
// are given out here, so they are unique across processes. Entries of processes that ended
// are stale and skipped.
#pragma once
#include "platform/window/messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct WindowEntry {
  HWND handle = 0;
  uint32_t pid = 0;
  uint32_t thread = 0;
  HWND parent = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Rect rect;
  uint32_t order = 0;
  std::string className;  // at most 63 bytes kept
  std::string title;      // at most 255 bytes kept
};

namespace window_table {

// Gives the entry a new handle and order and stores it; 0 when the table cannot be used.
HWND Add(WindowEntry& entry);
void Update(const WindowEntry& entry);
// Also forgets the window as the active one.
void Remove(HWND handle);
std::optional<WindowEntry> Find(HWND handle);
// Live entries in creation order.
std::vector<WindowEntry> All();
// Drops every entry of the process (its earlier life under the same pid).
void RemoveProcess(uint32_t pid);

// The desktop's active window: makes handle the active one and answers the one that was
// (0 when none was, or it has gone).
HWND ExchangeActive(HWND handle);
// Forgets handle as the active window when it is the one.
void ClearActive(HWND handle);

}  // namespace window_table
}  // namespace platform
