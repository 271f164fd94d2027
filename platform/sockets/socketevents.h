// Where the socket calls tell a socket-notification layer what a program just did, so the
// notification it waits for is asked for again (WinSock re-enables a read event on the next
// receive, an accept event on the next accept, a write event after a send that would block).
// The sockets module does not know the notifier: the notifier installs its hooks here.
#pragma once

namespace platform {

struct SocketEventHooks {
  void (*received)(int socket) = nullptr;
  void (*accepted)(int listening_socket) = nullptr;
  void (*send_would_block)(int socket) = nullptr;
  void (*connect_started)(int socket) = nullptr;
  void (*closing)(int socket) = nullptr;
};

// Installs the hooks for the whole process (a null member is not called).
void SetSocketEventHooks(const SocketEventHooks& hooks);

// Called by the socket calls.
void NotifySocketReceived(int socket);
void NotifySocketAccepted(int listening_socket);
void NotifySocketSendWouldBlock(int socket);
void NotifySocketConnectStarted(int socket);
void NotifySocketClosing(int socket);

}  // namespace platform
