// The process's own socket in the desktop folder ("p<pid>.sock", a sequenced-packet Unix
// socket): other processes post and send to our windows through it, and we to theirs.
#pragma once
#include "platform/window/message_queue.h"
#include "platform/window/messages.h"

#include <cstdint>
#include <memory>

namespace platform {

// Makes the process present on the desktop and starts serving its socket (once).
bool StartProcessLink();
// Posts to a window of another process (kHwndBroadcast: to all its top-level windows).
bool RemotePost(uint32_t pid, HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// Sends to a window of another process; the message is answered when its reply comes (0
// when the process ends first). False when the process cannot be reached.
bool RemoteSend(uint32_t pid, std::shared_ptr<SentMessage> message);

}  // namespace platform
