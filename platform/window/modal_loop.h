// The message loop of a modal box or dialog: the owner is disabled while it runs.
#pragma once
#include <functional>

#include "platform/window/messages.h"

namespace platform {

// Runs the calling thread's messages until done() answers true, with the owner (when it is
// an enabled window) disabled meanwhile; the messages of `dialog` and its controls (when it
// is not 0) go through the dialog keys first. A filter, when given, sees each message first
// and may change it, or answer false to drop it. Answers false when WM_QUIT ended the loop;
// the quit is then posted again for the outer loop.
bool RunModalLoop(HWND owner, HWND dialog, const std::function<bool()>& done,
                  const std::function<bool(Message&)>& filter = nullptr);

}  // namespace platform
