// The peers of scripts run by the zov program: a loopback port held for a listening script,
// a connection made once it listens, and what the client receives; a server for a connecting
// script.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/sockets/socket.h"

// A free loopback port held for a script: bound with address reuse but never listening, so
// no other test's port 0 lands on it while the script's listener (which asks for reuse too)
// may take it.
class ReservedPort {
 public:
  ReservedPort();
  ~ReservedPort();
  std::string text() const { return std::to_string(port_); }
  uint16_t number() const { return port_; }

 private:
  platform::Socket socket_;
  uint16_t port_ = 0;
};

// Connects once the script listens (its start-up takes a moment nobody can wait on). A
// receive window (bytes), when given, is set before the connect, so the peer's sends stall
// once that little is unread.
platform::Socket ConnectWhenListening(uint16_t port, int receiveWindow = 0);
// length bytes, or fewer when the peer closed or failed first.
std::string ReceiveExactly(platform::Socket socket, size_t length);
// Everything until the peer closes.
std::string ReceiveUntilClosed(platform::Socket socket);
void SendText(platform::Socket socket, const std::string& text);

// Accepts one connection on a free loopback port and runs the exchange on it in a thread; the
// connection closes when the exchange returns.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(std::function<void(platform::Socket)> exchange);
  ~LoopbackPeer();
  std::string port() const { return std::to_string(port_); }
  // The script's connect to the peer.
  std::string Connect() const { return "connect (\"127.0.0.1\", \"" + port() + "\")"; }

 private:
  platform::Socket listening_;
  uint16_t port_ = 0;
  std::thread thread_;
};
