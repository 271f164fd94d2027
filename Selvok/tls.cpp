// The server's TLS context and bounded, non-blocking TLS connections over OpenSSL.
#include "Selvok/tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "Selvok/fatal.h"

namespace {

// Builds the server's context once from its files, then drives each accepted socket through
// handshake, reading, writing and closing. The sockets do not block: Accept, Read and Write call
// OpenSSL, and when it wants the socket they hand its error to WaitFor, which polls within the
// idle limit and the current deadline, and then they repeat the call. Two flags carry the outcome:
// expired_ says that a limit passed, broken_ that OpenSSL must not send a close_notify any more.
// Linger, where it is used, comes after the last Write and before destruction.
constexpr int kHandshakeAttempts = 10;
constexpr std::chrono::milliseconds kBetweenAttempts{20};
constexpr std::chrono::milliseconds kLongestLinger{2000};

// OpenSSL's reason for the last failure, for the operator.
std::string OpenSslReason() {
  // Takes the newest entry and then empties the queue, so that a later report cannot pick up this
  // failure. The text stays empty when nothing was queued.
  const unsigned long code = ERR_peek_last_error();
  char text[256] = "";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

// Every certificate of a PEM file; empty when the file cannot be read or holds none.
std::vector<Certificate> ReadCertificates(const std::string& file) {
  std::vector<Certificate> certificates;
  BIO* bio = BIO_new_file(file.c_str(), "r");
  // The error stays queued, so the caller's OpenSslReason can still name it.
  if (bio == nullptr) return certificates;
  while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) certificates.emplace_back(certificate);
  BIO_free(bio);
  // Running out of certificates is the normal end; anything else is a damaged file.
  const unsigned long last = ERR_peek_last_error();
  // OpenSSL reports the end of a PEM file as "no start line". That counts as success once a
  // certificate has been read; otherwise the whole list is dropped, even the certificates before
  // the damage, and the error stays queued for the caller.
  if (ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE && !certificates.empty()) {
    ERR_clear_error();
  } else {
    certificates.clear();
  }
  return certificates;
}

}  // namespace

SSL_CTX* CreateServerContext(const std::string& certificate, const std::string& key, const std::string& bundle) {
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  OPENSSL_init_ssl(0, nullptr);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) ServerFatal("Unable to create SSL context", OpenSslReason());
  // Renegotiation started by a client is a known way to make a server spend its CPU.
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
  // Read what has arrived in one call rather than record by record.
  SSL_CTX_set_read_ahead(context, 1);

  std::vector<Certificate> chain;
  if (!bundle.empty()) {
    chain = ReadCertificates(bundle);
    if (chain.empty()) ServerFatal("SSL_CTX_use_certificate_chain_file", bundle + ": " + OpenSslReason());
  }
  // The leaf has to be loaded before the loop below, which compares the bundle with it.
  if (SSL_CTX_use_certificate_file(context, certificate.c_str(), SSL_FILETYPE_PEM) <= 0)
    ServerFatal("SSL_CTX_use_certificate_file", certificate + ": " + OpenSslReason());
  X509* leaf = SSL_CTX_get0_certificate(context);
  for (Certificate& link : chain) {
    // A bundle may contain the leaf too; adding it to the chain would send it twice.
    if (X509_cmp(link.get(), leaf) == 0) continue;
    if (SSL_CTX_add0_chain_cert(context, link.get()) <= 0)
      ServerFatal("SSL_CTX_use_certificate_chain_file", bundle + ": " + OpenSslReason());
    // On success add0 has taken over the certificate without counting a new reference, so the
    // unique_ptr must let go or it would be freed twice.
    link.release();
  }
  if (SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) <= 0)
    ServerFatal("SSL_CTX_use_PrivateKey_file", key + ": " + OpenSslReason());
  if (SSL_CTX_check_private_key(context) <= 0)
    ServerFatal("SSL_CTX_check_private_key", key + ": " + OpenSslReason());
  return context;
}

// The request deadline starts here, so time spent in the handshake counts against it.
TlsConnection::TlsConnection(SSL_CTX* context, platform::Socket socket, const ConnectionLimits& limits)
    : ssl_(SSL_new(context)),
      socket_(socket),
      idle_(limits.idle),
      requestDeadline_(std::chrono::steady_clock::now() + limits.request) {
  // Without this OpenSSL would block inside its own calls and WaitFor could enforce no limit.
  platform::SetSocketNonBlocking(socket_, true);
  // TLS writes whole records; holding a small one back for an acknowledgement (Nagle) only
  // delays the handshake and the answer.
  const int noDelay = 1;
  setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  if (ssl_ == nullptr || SSL_set_fd(ssl_, socket_) != 1) broken_ = true;
}

TlsConnection::~TlsConnection() {
  if (ssl_ != nullptr) {
    // OpenSSL forbids SSL_shutdown after a fatal error, and before the handshake is finished there
    // is no session to end.
    if (!broken_ && SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  // The error queue belongs to the thread, not the connection; leftovers would confuse the next
  // connection served on it.
  ERR_clear_error();
  platform::ShutdownSocket(socket_, platform::ShutdownHow::kBoth);
  platform::CloseSocket(socket_);
}

bool TlsConnection::WaitFor(int sslError) {
  short events = 0;
  if (sslError == SSL_ERROR_WANT_READ) events = POLLIN;
  if (sslError == SSL_ERROR_WANT_WRITE) events = POLLOUT;
  if (events == 0) {
    // Other errors, such as the client's orderly close, end the wait without marking the session
    // broken.
    if (sslError == SSL_ERROR_SSL || sslError == SSL_ERROR_SYSCALL) broken_ = true;
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now >= requestDeadline_) {
    expired_ = true;
    return false;
  }
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(requestDeadline_ - now);
  // The cast rounds down, so a millisecond is added: 2.5 ms left becomes 2, then 3, and the poll
  // does not end just before the deadline. After RequestComplete the remainder is enormous and
  // idle_ decides.
  wait = std::min(wait + std::chrono::milliseconds(1), idle_);
  pollfd ready{socket_, events, 0};
  int polled;
  do polled = poll(&ready, 1, static_cast<int>(wait.count()));
  while (polled < 0 && errno == EINTR);
  // Only a poll that ran out of time counts as expired. A hang-up also makes poll return a
  // positive number, and the repeated OpenSSL call then finds the cause.
  if (polled == 0) expired_ = true;
  return polled > 0;
}

bool TlsConnection::Accept() {
  if (broken_) return false;
  for (int failures = 0;;) {
    // SSL_get_error also looks at the thread's error queue, so an old entry could turn a plain
    // wait into a fatal error.
    ERR_clear_error();
    const int result = SSL_accept(ssl_);
    if (result == 1) return true;
    const int error = SSL_get_error(ssl_, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(error)) return false;
      continue;
    }
    // The tenth failure returns without a pause, so the pauses add up to at most nine times 20 ms,
    // 180 ms.
    if (++failures == kHandshakeAttempts) {
      broken_ = true;
      return false;
    }
    std::this_thread::sleep_for(kBetweenAttempts);
  }
}

int TlsConnection::Read(char* into, int most) {
  for (;;) {
    ERR_clear_error();
    const int got = SSL_read(ssl_, into, most);
    if (got > 0) return got;
    const int error = SSL_get_error(ssl_, got);
    // This is a close_notify from the client. A connection cut without one comes out as an error
    // and gives -1.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    // Either direction may be asked for, since TLS can need to write in the middle of a read.
    if (!WaitFor(error)) return -1;
  }
}

bool TlsConnection::Write(const void* bytes, size_t length) {
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    // Keeps the count within an int. After a wait, next and length are unchanged, so the call is
    // repeated with the same arguments, as OpenSSL requires.
    const int chunk = static_cast<int>(std::min<size_t>(length, 1 << 30));
    ERR_clear_error();
    const int sent = SSL_write(ssl_, next, chunk);
    if (sent > 0) {
      next += sent;
      length -= static_cast<size_t>(sent);
      continue;
    }
    if (!WaitFor(SSL_get_error(ssl_, sent))) return false;
  }
  return true;
}

void TlsConnection::Linger() {
  if (!broken_) SSL_shutdown(ssl_);
  // The close_notify is out, or was not possible; this keeps the destructor from trying another.
  broken_ = true;
  platform::ShutdownSocket(socket_, platform::ShutdownHow::kSend);
  const auto end = std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(kLongestLinger, idle_);
  char discarded[16384];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd ready{socket_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return;
    // Reads the raw socket past OpenSSL, as the bytes are thrown away undecrypted. An interrupted
    // or empty read goes round again, and end still bounds the whole loop.
    const ssize_t got = recv(socket_, discarded, sizeof discarded, 0);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;
  }
}
