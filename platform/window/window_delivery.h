// What the process link hands to the window layer: messages from other processes.
#pragma once
#include "platform/window/message_queue.h"
#include "platform/window/messages.h"

#include <memory>

namespace platform {

// Posts to a window of this process (kHwndBroadcast: every top-level window of it).
bool PostToLocalWindow(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// Queues a message sent from another process on its window's thread; answers 0 at once when
// the window is not ours.
void DeliverRemoteSend(std::shared_ptr<SentMessage> message);

}  // namespace platform
