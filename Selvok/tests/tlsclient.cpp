// The test client: blocking sockets with receive and send time limits, so a server that
// never answers fails the test instead of hanging it.
#include "Selvok/tests/tlsclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
// Opens loopback connections, plain or under TLS, and gives a test separate control over sending,
// reading and the ways of ending. The constructor settles the context before it creates the
// session, because a session copies its settings from the context. Its result lands in connected_,
// which Send and ReadSome check before touching OpenSSL. Fetch runs one request through a
// short-lived client, and SplitAnswer and HeaderIn take the text it returns apart.
constexpr int kWaitSeconds = 20;
}  // namespace

int ConnectPlain(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval limit{kWaitSeconds, 0};
  // Set before connect, since on Linux the send limit bounds connect as well.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TlsClient::TlsClient(uint16_t port, const ClientOptions& options) {
  context_ = SSL_CTX_new(TLS_client_method());
  if (options.maxProtocol != 0) {
    // Lowest and highest are the same version, so the handshake offers exactly that one or fails.
    SSL_CTX_set_min_proto_version(context_, options.maxProtocol);
    SSL_CTX_set_max_proto_version(context_, options.maxProtocol);
  }
  if (!options.cipherList.empty()) SSL_CTX_set_cipher_list(context_, options.cipherList.c_str());
  if (!options.caFile.empty()) {
    SSL_CTX_load_verify_locations(context_, options.caFile.c_str(), nullptr);
    // An OpenSSL client otherwise carries on whatever the certificate check finds; with this, a
    // chain that does not verify makes SSL_connect fail.
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  }
  socket_ = ConnectPlain(port);
  if (socket_ < 0) return;
  ssl_ = SSL_new(context_);
  SSL_set_fd(ssl_, socket_);
  SSL_set_tlsext_host_name(ssl_, "localhost");
  connected_ = SSL_connect(ssl_) == 1;
}

TlsClient::~TlsClient() {
  // SSL_set_fd leaves the descriptor with the caller, so freeing the session does not close it.
  if (ssl_ != nullptr) SSL_free(ssl_);
  if (socket_ >= 0) close(socket_);
  SSL_CTX_free(context_);
}

bool TlsClient::Send(std::string_view bytes) {
  return connected_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

std::string TlsClient::ReadSome(size_t most) {
  if (!connected_) return "";
  std::string bytes(most, '\0');
  const int got = SSL_read(ssl_, bytes.data(), static_cast<int>(most));
  // A negative result must not reach resize, where it would become a huge size.
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

std::string TlsClient::ReadAll() {
  std::string all;
  for (;;) {
    const std::string some = ReadSome(65536);
    if (some.empty()) return all;
    all += some;
  }
}

std::vector<std::string> TlsClient::PeerChainNames() const {
  std::vector<std::string> names;
  STACK_OF(X509)* chain = ssl_ != nullptr ? SSL_get_peer_cert_chain(ssl_) : nullptr;
  for (int i = 0; chain != nullptr && i < sk_X509_num(chain); ++i) {
    char name[256] = "";
    X509_NAME_get_text_by_NID(X509_get_subject_name(sk_X509_value(chain, i)), NID_commonName, name, sizeof name);
    names.emplace_back(name);
  }
  return names;
}

void TlsClient::FinishSending() { shutdown(socket_, SHUT_WR); }

void TlsClient::CloseNotify() {
  SSL_shutdown(ssl_);
  FinishSending();
}

void TlsClient::Reset() {
  // Lingering switched on with zero seconds makes close drop unsent data and send a reset instead
  // of the usual FIN.
  linger abort{1, 0};
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(socket_);
  // Keeps the destructor from closing the number again, which another descriptor may have by then.
  socket_ = -1;
  connected_ = false;
}

std::string Fetch(uint16_t port, std::string_view request) {
  TlsClient client(port);
  if (!client.Send(request)) return "";
  return client.ReadAll();
}

Answer SplitAnswer(const std::string& text) {
  const size_t blank = text.find("\r\n\r\n");
  if (blank == std::string::npos) return {text, ""};
  // Keeps the last header's line end in the head, where HeaderIn looks for it. With "HTTP/1.1 200
  // OK\r\nA: b\r\n\r\nhi" blank is 21, the head is the first 23 characters and the body starts at
  // 25.
  return {text.substr(0, blank + 2), text.substr(blank + 4)};
}

std::string HeaderIn(const std::string& head, const std::string& name) {
  // The leading line break ties the match to the start of a line, so the tail of a longer header
  // name does not count. Case must match exactly.
  const std::string key = "\r\n" + name + ": ";
  const size_t at = head.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return head.substr(start, head.find("\r\n", start) - start);
}
