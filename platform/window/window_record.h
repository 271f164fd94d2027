// Inside the window layer: the record each window of this process has, shared by the files
// that keep a window's parts (messages, scroll bars, cursors). The records live in one map
// under one mutex; a window procedure never runs under it.
#pragma once
#include "platform/window/message_queue.h"
#include "platform/window/scroll_bars.h"
#include "platform/window/window.h"

#include <memory>
#include <mutex>
#include <string>

namespace platform {

struct WindowRecord {
  HWND handle = 0;
  WindowProc proc = nullptr;
  std::string className;
  uint32_t classStyle = 0;
  std::shared_ptr<MessageQueue> queue;
  uint32_t thread = 0;
  HWND parent = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::string title;
  Rect rect;
  uint32_t order = 0;
  int64_t id = 0;
  int64_t userData = 0;
  bool destroying = false;
  std::shared_ptr<WindowBackend> backend;
  ScrollInfo bars[2];  // SB_HORZ, SB_VERT
  std::shared_ptr<void> classState;  // what the window's class keeps with it
};

// The mutex every record's fields are read and written under.
std::mutex& WindowRecordsMutex();
// The record of a window of this process, or null.
std::shared_ptr<WindowRecord> LocalWindowRecord(HWND hwnd);

}  // namespace platform
