// Loopback peers for the socket script tests.
#include "zov/builtins/tests/loopback_server.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "platform/threads/waitable.h"

ReservedPort::ReservedPort() {
  socket_ = platform::CreateSocket(AF_INET, SOCK_STREAM, 0);
  int reuse = 1;
  // Address reuse has to be set before the bind to have an effect on it.
  setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  // Port 0 lets the system pick a free port, which is then read back from the bound socket.
  platform::BindSocket(socket_, platform::ResolveAddress("127.0.0.1", "0", AF_INET, SOCK_STREAM, true).front());
  platform::SocketAddress bound;
  platform::LocalAddress(socket_, &bound);
  port_ = platform::AddressPort(bound);
}

ReservedPort::~ReservedPort() { platform::CloseSocket(socket_); }

platform::Socket ConnectWhenListening(uint16_t port, int receiveWindow) {
  const platform::SocketAddress address =
      platform::ResolveAddress("127.0.0.1", std::to_string(port), AF_INET, SOCK_STREAM).front();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // Each try gets a new socket, since one whose connect has failed cannot be relied on for
    // another.
    platform::Socket s = platform::CreateSocket(AF_INET, SOCK_STREAM, 0);
    if (receiveWindow > 0) setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveWindow, sizeof receiveWindow);
    if (platform::ConnectSocket(s, address, 1000)) return s;
    platform::CloseSocket(s);
    // The time is checked only after a failed try, so at least one is made and the wait can run
    // past 30 seconds by the length of a try.
    if (std::chrono::steady_clock::now() > deadline) return platform::kInvalidSocket;
    platform::Sleep(20);
  }
}

std::string ReceiveExactly(platform::Socket socket, size_t length) {
  std::string bytes(length, '\0');
  // A receive may bring only part of what was asked for, so it is repeated for the rest.
  for (size_t have = 0; have < length;) {
    const int32_t n = platform::ReceiveSocket(socket, bytes.data() + have, static_cast<int32_t>(length - have));
    if (n <= 0) return bytes.substr(0, have);
    have += static_cast<size_t>(n);
  }
  return bytes;
}

std::string ReceiveUntilClosed(platform::Socket socket) {
  std::string bytes;
  char buffer[65536];
  // Appending by count keeps zero bytes in the data.
  for (int32_t n; (n = platform::ReceiveSocket(socket, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

void SendText(platform::Socket socket, const std::string& text) {
  platform::SendSocket(socket, text.data(), static_cast<int32_t>(text.size()));
}

LoopbackPeer::LoopbackPeer(std::function<void(platform::Socket)> exchange) {
  // The socket listens before the constructor returns, so a script started afterwards cannot
  // connect too early.
  listening_ = platform::ListenTcp("127.0.0.1", 0, 1);
  platform::SocketAddress local;
  platform::LocalAddress(listening_, &local);
  port_ = platform::AddressPort(local);
  // The thread works on this object's listening socket, so the object must stay where it is until
  // the thread ends. The exchange is copied, so the caller's may go.
  thread_ = std::thread([this, exchange] {
    platform::Socket client = platform::AcceptSocket(listening_);
    exchange(client);
    platform::CloseSocket(client);
  });
}

LoopbackPeer::~LoopbackPeer() {
  // Joining comes first because the thread still uses the listening socket. It waits for one
  // connection and its whole exchange, so a test must connect once or this does not return.
  thread_.join();
  platform::CloseSocket(listening_);
}
