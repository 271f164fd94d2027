// Socket events posted to windows: a socket asks for accept, read, write, connect and close
// events, and each comes as a message to the window's thread, wParam the socket and lParam
// the event with its error in the high word. Like Windows, a read event is not repeated
// until the program receives again, nor an accept event until it accepts, nor a write event
// until a send would block; close comes once.
#pragma once
#include "platform/window/messages.h"

#include <cstdint>

namespace platform {

enum : uint32_t {
  FD_READ = 0x01,
  FD_WRITE = 0x02,
  FD_OOB = 0x04,
  FD_ACCEPT = 0x08,
  FD_CONNECT = 0x10,
  FD_CLOSE = 0x20,
};

// Asks for `events` on the socket as `message` to the window; makes the socket
// non-blocking. Events 0 stops the notifications. False (last error set) on failure.
bool AsyncSelect(int socket, HWND hwnd, uint32_t message, uint32_t events);
// The socket layer reports these so the matching event is asked for again.
void SocketReceived(int socket);
void SocketAccepted(int listeningSocket);
void SocketSendWouldBlock(int socket);
// A non-blocking connect of a selected socket is under way: its connect event follows.
void SocketConnectStarted(int socket);
// Forget the socket before it is closed.
void SocketClosing(int socket);

}  // namespace platform
