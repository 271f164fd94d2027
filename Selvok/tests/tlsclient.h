// A TLS client for selvok's tests, on OpenSSL, that can do what curl cannot: split a request
// over records, trickle it, stop half-way, reset the connection, offer old protocols.
#pragma once
#include <openssl/ssl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ClientOptions {
  std::string caFile;          // verify the server against it; empty: no verification
  int maxProtocol = 0;         // e.g. TLS1_1_VERSION; 0: the library's default
  std::string cipherList;      // e.g. "DEFAULT@SECLEVEL=0"; empty: the default
};

class TlsClient {
 public:
  // Connects to 127.0.0.1:port and completes the handshake; Connected() tells whether it did.
  explicit TlsClient(uint16_t port, const ClientOptions& options = {});
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  bool Connected() const { return connected_; }
  // One TLS record per call.
  bool Send(std::string_view bytes);
  // Up to `most` bytes; "" at the end of the stream or on a failure.
  std::string ReadSome(size_t most);
  // Everything until the server closes (at most 20 s).
  std::string ReadAll();
  // The server's certificates as sent, by subject common name.
  std::vector<std::string> PeerChainNames() const;
  // Tells the server nothing more will come (the TCP connection's sending half closes).
  void FinishSending();
  // Tells the server nothing more will come the TLS way (close_notify), then FinishSending.
  void CloseNotify();
  // Closes at once with a TCP reset.
  void Reset();

 private:
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  int socket_ = -1;
  bool connected_ = false;
};

// The answer to one request sent in one record.
std::string Fetch(uint16_t port, std::string_view request);

struct Answer {
  std::string head;  // status line and headers, up to the blank line
  std::string body;
};
Answer SplitAnswer(const std::string& text);
// The value of header `name` in head; "" when it is absent.
std::string HeaderIn(const std::string& head, const std::string& name);

// A TCP connection to 127.0.0.1:port without TLS; -1 on failure.
int ConnectPlain(uint16_t port);
