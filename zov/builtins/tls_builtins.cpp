// The TLS builtins over the system's TLS library, opened on first use. One context serves the
// whole process, client and server connections alike; certificates and verification are set
// per connection. A connection reads and writes its socket through a small BIO of our own, so
// the bytes a window thread had already taken off an accepted socket reach the handshake
// first. Every failure of a handshake comes back as the builtin's result.
#include "zov/builtins/tls_builtins.h"

#include <poll.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "common/failure.h"
#include "common/tdpserver.h"
#include "common/tdpsockets.h"
#include "platform/base/lasterror.h"
#include "platform/sockets/socket.h"
#include "zov/builtins/tls_library.h"
#include "zov/core/arguments.h"
#include "zov/core/heap.h"

namespace {

constexpr uint32_t kWouldBlock = 10035;
constexpr int32_t kNotSocket = 10038;
constexpr int kHandshakeWaitMs = 100;
constexpr int kNameSize = 1024;

struct TlsConnection {
  SSL* ssl = nullptr;
  int32_t socket = 0;
  // What was read off the socket before the connection took it over; read first.
  std::string queued;
  size_t queuedRead = 0;
  bool ended = false;  // the socket gave its end of stream
};

struct SslValue : Value {
  TlsConnection* connection;  // null once closed
};

const TlsLibrary* tls = nullptr;
std::string failure_text;

// The connections open now, owned here until `close`: one whose value is collected while
// open stays open until the process ends.
std::unordered_map<TlsConnection*, std::unique_ptr<TlsConnection>>& OpenConnections() {
  static auto* connections = new std::unordered_map<TlsConnection*, std::unique_ptr<TlsConnection>>;
  return *connections;
}

// Waits until the socket is ready for the events, at most timeoutMs (-1: no limit).
void WaitForSocket(int32_t socket, short events, int timeoutMs) {
  pollfd watched{socket, events, 0};
  poll(&watched, 1, timeoutMs);
}

int SocketWrite(BIO* bio, const char* bytes, int length) {
  auto* c = static_cast<TlsConnection*>(tls->BIO_get_data(bio));
  tls->BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  // A write always completes: a socket that would block is waited on, so a record is never
  // left half sent for a later call to finish.
  for (;;) {
    const int32_t sent = platform::SendSocket(c->socket, bytes, length);
    if (sent >= 0) return sent;
    if (platform::GetLastError() != kWouldBlock) return -1;
    WaitForSocket(c->socket, POLLOUT, -1);
  }
}

int SocketRead(BIO* bio, char* bytes, int length) {
  auto* c = static_cast<TlsConnection*>(tls->BIO_get_data(bio));
  tls->BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  if (c->queuedRead < c->queued.size()) {
    const size_t taken = std::min(static_cast<size_t>(length), c->queued.size() - c->queuedRead);
    c->queued.copy(bytes, taken, c->queuedRead);
    c->queuedRead += taken;
    return static_cast<int>(taken);
  }
  const int32_t got = platform::ReceiveSocket(c->socket, bytes, length);
  if (got == 0) c->ended = true;
  if (got < 0 && platform::GetLastError() == kWouldBlock) tls->BIO_set_flags(bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
  return got;
}

long SocketControl(BIO* bio, int command, long, void*) {
  if (command == BIO_CTRL_FLUSH) return 1;
  if (command == BIO_CTRL_EOF) return static_cast<TlsConnection*>(tls->BIO_get_data(bio))->ended ? 1 : 0;
  return 0;
}

BIO_METHOD* SocketMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* made = tls->BIO_meth_new(tls->BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zov socket");
    if (made == nullptr || !tls->BIO_meth_set_write(made, SocketWrite) || !tls->BIO_meth_set_read(made, SocketRead) ||
        !tls->BIO_meth_set_ctrl(made, SocketControl))
      return static_cast<BIO_METHOD*>(nullptr);
    return made;
  }();
  return method;
}

// The process's one context, made by the first call of either builtin; null when the library
// cannot be loaded or the context not made.
SSL_CTX* Context() {
  static SSL_CTX* context = [] {
    tls = LoadTlsLibrary();
    if (tls == nullptr) return static_cast<SSL_CTX*>(nullptr);
    tls->OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    SSL_CTX* made = tls->SSL_CTX_new(tls->TLS_method());
    if (made == nullptr) return made;
    tls->SSL_CTX_set_default_verify_paths(made);
    // A peer that drops the connection without the closing notice has closed it, as a
    // plain socket's peer would have.
    tls->SSL_CTX_set_options(made, SSL_OP_IGNORE_UNEXPECTED_EOF);
    tls->SSL_CTX_ctrl(made, SSL_CTRL_MODE, SSL_MODE_AUTO_RETRY, nullptr);
    return made;
  }();
  if (context == nullptr || SocketMethod() == nullptr) return nullptr;
  return context;
}

// A new connection on the socket, its bytes read so far taken over from the window thread;
// null when the library cannot make one.
std::unique_ptr<TlsConnection> NewConnection(SSL_CTX* context, int32_t socket) {
  auto connection = std::make_unique<TlsConnection>();
  connection->socket = socket;
  connection->ssl = tls->SSL_new(context);
  BIO* bio = connection->ssl != nullptr ? tls->BIO_new(SocketMethod()) : nullptr;
  if (bio == nullptr) {
    if (connection->ssl != nullptr) tls->SSL_free(connection->ssl);
    return nullptr;
  }
  tls->BIO_set_data(bio, connection.get());
  tls->BIO_set_init(bio, 1);
  tls->SSL_set_bio(connection->ssl, bio, bio);
  TdpWithdrawSocket(socket, &connection->queued);
  return connection;
}

// A new connection on a socket of the script's; null, or the text that refuses it.
const char* OpenConnection(int32_t socket, std::unique_ptr<TlsConnection>* connection) {
  SSL_CTX* context = Context();
  if (context == nullptr) return "OpenSSL SSL_CTX_new failed";
  // Numbers are descriptors: one the script does not own may be a socket of the program's own.
  if (!TdpOwnsSocket(socket)) return ErrorName(kNotSocket);
  *connection = NewConnection(context, socket);
  return *connection ? nullptr : "SSL_New failed";
}

void FreeConnection(TlsConnection* connection) { tls->SSL_free(connection->ssl); }

// Runs the handshake step until it completes; while it only waits for the peer, waits on the
// socket up to 100 ms at a time. The library's error code, or SSL_ERROR_NONE when done.
int Handshake(TlsConnection* c, int (*step)(SSL*)) {
  for (;;) {
    tls->ERR_clear_error();
    const int result = step(c->ssl);
    if (result == 1) return SSL_ERROR_NONE;
    const int error = tls->SSL_get_error(c->ssl, result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return error;
    WaitForSocket(c->socket, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, kHandshakeWaitMs);
  }
}

const char* SslErrorName(int error) {
  switch (error) {
    case SSL_ERROR_NONE: return "SSL_ERROR_NONE";
    case SSL_ERROR_SSL: return "SSL_ERROR_SSL";
    case SSL_ERROR_WANT_WRITE: return "SSL_ERROR_WANT_WRITE";
    case SSL_ERROR_WANT_X509_LOOKUP: return "SSL_ERROR_WANT_X509_LOOKUP";
    case SSL_ERROR_SYSCALL: return "SSL_ERROR_SYSCALL";
    case SSL_ERROR_ZERO_RETURN: return "SSL_ERROR_ZERO_RETURN";
    case SSL_ERROR_WANT_CONNECT: return "SSL_ERROR_WANT_CONNECT";
    case SSL_ERROR_WANT_ACCEPT: return "SSL_ERROR_WANT_ACCEPT";
    default: return "Unknown SSL Error";
  }
}

// The library's text for its first queued error; the error code's name when none is queued.
std::string QueuedErrorText(int error) {
  const unsigned long queued = tls->ERR_get_error();
  if (queued == 0) return SslErrorName(error);
  char text[256];
  tls->ERR_error_string_n(queued, text, sizeof text);
  return text;
}

// A failed client handshake: the library's text, and why the certificate was refused.
std::string HandshakeFailureText(TlsConnection* c, int error) {
  std::string text = QueuedErrorText(error);
  const long verified = tls->SSL_get_verify_result(c->ssl);
  if (verified != X509_V_OK) text += std::string(": ") + tls->X509_verify_cert_error_string(verified);
  return text;
}

void AppendCertificateLine(std::string& listing, X509* certificate) {
  char subject[kNameSize];
  char issuer[kNameSize];
  tls->X509_NAME_oneline(tls->X509_get_subject_name(certificate), subject, sizeof subject);
  tls->X509_NAME_oneline(tls->X509_get_issuer_name(certificate), issuer, sizeof issuer);
  listing += std::string("Subject: ") + subject + ", Issuer: " + issuer + "\r\n";
}

// The peer's certificate, then the rest of the chain it sent.
std::string CertificateListing(SSL* ssl) {
  X509* peer = tls->SSL_get1_peer_certificate(ssl);
  if (peer == nullptr) return "No peer certificates.\r\n";
  std::string listing = "Peer certificates:\r\n";
  AppendCertificateLine(listing, peer);
  tls->X509_free(peer);
  const auto* chain = reinterpret_cast<const OPENSSL_STACK*>(tls->SSL_get_peer_cert_chain(ssl));
  const int count = chain != nullptr ? tls->OPENSSL_sk_num(chain) : 0;
  for (int i = 1; i < count; ++i) AppendCertificateLine(listing, static_cast<X509*>(tls->OPENSSL_sk_value(chain, i)));
  return listing;
}

RV TextOf(const std::string& text) { return MakeStringN(text.data(), static_cast<int32_t>(text.size())); }

RV MakeSslValue(std::unique_ptr<TlsConnection> connection) {
  auto* value = static_cast<SslValue*>(Alloc(sizeof(SslValue)));
  value->type = SSL_RV;
  value->connection = connection.get();
  OpenConnections().emplace(connection.get(), std::move(connection));
  return value;
}

TlsConnection* ConnectionOf(RV ssl) { return static_cast<SslValue*>(ssl)->connection; }

}  // namespace

RV SecureNode(Operand* operand, Operand*) {
  auto [arguments, socket, mode, serverName] = Arguments<REF_RV, REF_RV, STRING_RV>(operand, "secure");
  const std::string name(serverName);
  std::unique_ptr<TlsConnection> connection;
  if (const char* refusal = OpenConnection(socket, &connection)) return MakeString(refusal);
  SSL* ssl = connection->ssl;
  if (!name.empty()) tls->SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(name.c_str()));
  // Only the listing, which exchanges no data, takes a peer it cannot verify.
  if (mode != 0) {
    tls->SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    if (!name.empty()) tls->SSL_set1_host(ssl, name.c_str());
  }
  const int error = Handshake(connection.get(), tls->SSL_connect);
  if (error != SSL_ERROR_NONE) {
    const std::string text = HandshakeFailureText(connection.get(), error);
    FreeConnection(connection.get());
    return TextOf(text);
  }
  if (mode == 1) return MakeSslValue(std::move(connection));
  const std::string listing = mode == 0 ? CertificateListing(ssl) : "";
  FreeConnection(connection.get());
  return mode == 0 ? TextOf(listing) : IntegerResult(0);
}

RV CertifyNode(Operand* operand, Operand*) {
  auto [arguments, socket, certificateFile, keyFile] = Arguments<REF_RV, STRING_RV, STRING_RV>(operand, "certify");
  const std::string certificate(certificateFile);
  const std::string key(keyFile);
  std::unique_ptr<TlsConnection> connection;
  if (const char* refusal = OpenConnection(socket, &connection)) return MakeString(refusal);
  SSL* ssl = connection->ssl;
  tls->ERR_clear_error();
  std::string refusal;
  // The key goes in first: a certificate loaded after a key that is not its own drops the
  // key, which the check below then names.
  if (tls->SSL_use_PrivateKey_file(ssl, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      tls->SSL_use_certificate_chain_file(ssl, certificate.c_str()) != 1) {
    refusal = QueuedErrorText(SSL_ERROR_SSL);
  } else if (tls->SSL_check_private_key(ssl) != 1) {
    refusal = "Private key does not match the public certificate";
  } else if (const int error = Handshake(connection.get(), tls->SSL_accept); error != SSL_ERROR_NONE) {
    refusal = SslErrorName(error);
  }
  if (refusal.empty()) return MakeSslValue(std::move(connection));
  FreeConnection(connection.get());
  return TextOf(refusal);
}

TlsTransfer TlsRead(RV ssl, void* bytes, int32_t length, bool waitForData) {
  TlsConnection* c = ConnectionOf(ssl);
  if (c == nullptr) return {0, TlsOutcome::kClosed};
  for (;;) {
    tls->ERR_clear_error();
    const int result = tls->SSL_read(c->ssl, bytes, length);
    if (result > 0) return {result, TlsOutcome::kDone};
    const int error = tls->SSL_get_error(c->ssl, result);
    if (error == SSL_ERROR_ZERO_RETURN) return {0, TlsOutcome::kClosed};
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (!waitForData) return {result, TlsOutcome::kWantsMore};
      WaitForSocket(c->socket, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, -1);
      continue;
    }
    failure_text = QueuedErrorText(error);
    return {result, TlsOutcome::kFailed};
  }
}

TlsTransfer TlsWrite(RV ssl, const void* bytes, int32_t length) {
  TlsConnection* c = ConnectionOf(ssl);
  if (c == nullptr) return {-1, TlsOutcome::kClosed};
  tls->ERR_clear_error();
  const int result = tls->SSL_write(c->ssl, bytes, length);
  if (result > 0) return {result, TlsOutcome::kDone};
  failure_text = QueuedErrorText(tls->SSL_get_error(c->ssl, result));
  return {result, TlsOutcome::kFailed};
}

const char* TlsFailureText() { return failure_text.c_str(); }

void CloseTls(RV ssl) {
  TlsConnection* c = ConnectionOf(ssl);
  if (c == nullptr) return;
  tls->SSL_shutdown(c->ssl);
  tls->SSL_free(c->ssl);
  TdpCloseSocket(c->socket);
  static_cast<SslValue*>(ssl)->connection = nullptr;
  OpenConnections().erase(c);
}
