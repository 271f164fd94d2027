// The installed socket-notification hooks.
#include "platform/sockets/socketevents.h"

#include <atomic>

namespace platform {

namespace {
using Hook = void (*)(int);
// Null means nobody listens, which is the state until hooks are installed.
std::atomic<Hook> received_hook{nullptr}, accepted_hook{nullptr}, send_would_block_hook{nullptr},
    connect_started_hook{nullptr}, closing_hook{nullptr};

// Loads the pointer once, so a hook removed by another thread between test and call cannot lead to
// a call through null.
void Call(const std::atomic<Hook>& hook, int socket) {
  if (Hook function = hook.load(std::memory_order_acquire)) function(socket);
}
}  // namespace

// The hooks are swapped one by one, so a thread may briefly see old and new ones mixed, and an old
// hook may still be running when this returns.
void SetSocketEventHooks(const SocketEventHooks& hooks) {
  received_hook.store(hooks.received, std::memory_order_release);
  accepted_hook.store(hooks.accepted, std::memory_order_release);
  send_would_block_hook.store(hooks.send_would_block, std::memory_order_release);
  connect_started_hook.store(hooks.connect_started, std::memory_order_release);
  closing_hook.store(hooks.closing, std::memory_order_release);
}

void NotifySocketReceived(int socket) { Call(received_hook, socket); }
void NotifySocketAccepted(int listening_socket) { Call(accepted_hook, listening_socket); }
void NotifySocketSendWouldBlock(int socket) { Call(send_would_block_hook, socket); }
void NotifySocketConnectStarted(int socket) { Call(connect_started_hook, socket); }
void NotifySocketClosing(int socket) { Call(closing_hook, socket); }

}  // namespace platform
