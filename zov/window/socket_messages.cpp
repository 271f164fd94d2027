// Socket messages of interpreter windows.
#include "zov/window/socket_messages.h"

#include "common/tdpserver.h"
#include "zov/window/input_queues.h"
#include "zov/window/windows.h"

namespace {

// The signal that tells the waiting `listen` builtin that the socket listens.
constexpr uint8_t kListening = 1;

void QueueSocketEvent(platform::HWND, int32_t eventCode) {
  if (OWindow* w = CurrentOutputWindow()) QueueCommand(w, {eventCode});
}

}  // namespace

void SocketWindowMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (message == kListenRequestMessage) {
    SetTdpListenAddress(static_cast<uint32_t>(lParam));
    TdpListen(w->hwnd, static_cast<int32_t>(wParam));
    QueueKey(w, kListening);
    return;
  }
  TdpSocketMessage(w->hwnd, message, static_cast<int32_t>(wParam), static_cast<uint32_t>(lParam));
}

void InstallSocketEventSink() { SetTdpClientEventSink(QueueSocketEvent); }
