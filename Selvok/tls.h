// TLS on selvok's sockets: the server context every connection shares, and one connection
// whose every wait is bounded by the server's limits.
#pragma once
#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/sockets/socket.h"

// The context from the certificate (its first certificate is the leaf), the key (checked
// against the leaf) and the bundle (every certificate not equal to the leaf joins the chain;
// an empty name means none). Protocol versions and ciphers are the system's defaults. A file
// that cannot be used stops selvok through ServerFatal.
SSL_CTX* CreateServerContext(const std::string& certificate, const std::string& key, const std::string& bundle);

struct ConnectionLimits {
  std::chrono::seconds idle;     // the longest the client may stay silent
  std::chrono::seconds request;  // from accepting until the request is complete
};

class TlsConnection {
 public:
  // Takes over the accepted socket.
  TlsConnection(SSL_CTX* context, platform::Socket socket, const ConnectionLimits& limits);
  // Ends TLS with close_notify when it was established, then shuts the socket down and closes it.
  ~TlsConnection();
  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;

  // The handshake: up to ten attempts 20 ms apart; waiting for the client is no attempt.
  bool Accept();
  // Bytes read (at most `most`), 0 once the client has closed, -1 on failure or when a
  // limit has passed (Expired() then tells).
  int Read(char* into, int most);
  // Sends every byte; false on failure or when the client stays silent past the idle limit.
  bool Write(const void* bytes, size_t length);
  // The request is in: from now only the idle limit applies.
  void RequestComplete() { requestDeadline_ = std::chrono::steady_clock::time_point::max(); }
  // The answer must be out by then: a wait that would pass it fails (Expired then tells).
  void AnswerBy(std::chrono::steady_clock::time_point deadline) { requestDeadline_ = deadline; }
  bool Expired() const { return expired_; }
  // After an answer sent before the client had sent its whole request: stops sending and
  // takes in what the client still sends (for at most a few seconds), so that closing does
  // not reset the connection before the client has read the answer.
  void Linger();

 private:
  // Waits until the socket is ready for the operation OpenSSL asked for; false on a
  // failure, or (Expired) when a limit passes first.
  bool WaitFor(int sslError);
  SSL* ssl_;
  platform::Socket socket_;
  std::chrono::milliseconds idle_;
  std::chrono::steady_clock::time_point requestDeadline_;
  bool expired_ = false;
  bool broken_ = false;  // a fatal TLS error: no close_notify may follow
};
