// Socket calls and name services with WinSock error numbers.
#include "platform/sockets/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/sockets/socketevents.h"

namespace platform {

namespace {
// Reads errno, so it has to run straight after the failed call, before anything else can change
// it.
bool Fail() {
  SetLastSocketError(errno);
  return false;
}

// Success overwrites the last error too, so a caller that must keep an earlier error has to save
// it before the next successful call. The true result lets callers return this directly.
bool Succeed() {
  SetLastError(kErrorSuccess);
  return true;
}

Socket FailSocket() {
  SetLastSocketError(errno);
  return kInvalidSocket;
}

int32_t FailCount() {
  SetLastSocketError(errno);
  return -1;
}

// Translates getaddrinfo and getnameinfo codes, which are a number range of their own and not
// errno values. Codes without a case end as kWsaNoRecovery.
uint32_t ResolverError(int code) {
  switch (code) {
    case EAI_NONAME: return kWsaHostNotFound;
    case EAI_AGAIN: return kWsaTryAgain;
    case EAI_FAIL: return kWsaNoRecovery;
    case EAI_NODATA: return kWsaNoData;
    case EAI_ADDRFAMILY: return kWsaNoData;
    case EAI_FAMILY: return kWsaEafnosupport;
    case EAI_SERVICE: return kWsaTypeNotFound;
    case EAI_SOCKTYPE: return kWsaEinval;
    case EAI_MEMORY: return kWsaEnobufs;
    // Here the resolver left the real cause in errno, so this must be called before errno can
    // change.
    case EAI_SYSTEM: return SocketErrorFromErrno(errno);
    default: return kWsaNoRecovery;
  }
}
}  // namespace

Socket CreateSocket(int family, int type, int protocol) {
  Socket socket = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (socket < 0) return FailSocket();
  Succeed();
  return socket;
}

bool BindSocket(Socket socket, const SocketAddress& address) {
  if (bind(socket, address.get(), address.length) != 0) return Fail();
  return Succeed();
}

bool ListenSocket(Socket socket, int backlog) {
  if (listen(socket, backlog) != 0) return Fail();
  return Succeed();
}

// Accepts one connection, starting again when a signal interrupts the wait. The accepted hook runs
// after failures as well, so a non-blocking caller that found nobody waiting still has its
// notification renewed.
Socket AcceptSocket(Socket socket, SocketAddress* peer) {
  SocketAddress ignored;
  SocketAddress& address = peer ? *peer : ignored;
  // accept4 reads the length as the room available and then overwrites it with the size of the
  // address it stored.
  address.length = sizeof address.storage;
  Socket accepted;
  do accepted = accept4(socket, reinterpret_cast<sockaddr*>(&address.storage), &address.length, SOCK_CLOEXEC);
  while (accepted < 0 && errno == EINTR);
  // The hook is foreign code that may change errno, and FailSocket below still needs the value
  // accept4 left.
  int err = errno;
  NotifySocketAccepted(socket);
  errno = err;
  if (accepted < 0) return FailSocket();
  Succeed();
  return accepted;
}

namespace {
// Waits for a connect under way to finish.
bool FinishConnect(Socket socket, int32_t timeout_ms) {
  // A socket becomes writable when its connect ends, whether well or badly, so poll tells only
  // that there is an outcome to read.
  pollfd ready{socket, POLLOUT, 0};
  int polled;
  do polled = poll(&ready, 1, timeout_ms < 0 ? -1 : timeout_ms);
  while (polled < 0 && errno == EINTR);
  if (polled == 0) {
    SetLastError(kWsaEtimedout);
    return false;
  }
  // SO_ERROR holds the outcome: 0 for a connection, otherwise the errno value of the failed
  // attempt. It arrives through err and not through errno, hence the separate branch below.
  int err = 0;
  socklen_t length = sizeof err;
  if (polled < 0 || getsockopt(socket, SOL_SOCKET, SO_ERROR, &err, &length) != 0) return Fail();
  if (err != 0) {
    SetLastSocketError(err);
    return false;
  }
  return Succeed();
}
}  // namespace

// Takes one of two paths. A non-blocking socket or a negative timeout uses connect as it is; a
// blocking socket with a timeout is made non-blocking for the attempt, so that poll can limit the
// wait.
bool ConnectSocket(Socket socket, const SocketAddress& address, int32_t timeout_ms) {
  int flags = fcntl(socket, F_GETFL);
  if (flags < 0) return Fail();
  bool caller_non_blocking = flags & O_NONBLOCK;
  if (caller_non_blocking || timeout_ms < 0) {
    if (connect(socket, address.get(), address.length) == 0) return Succeed();
    // A non-blocking connect under way is "would block" to WinSock programs.
    if (caller_non_blocking && errno == EINPROGRESS) {
      NotifySocketConnectStarted(socket);
      SetLastError(kWsaEwouldblock);
      return false;
    }
    // An interrupted connect carries on in the kernel, and a second connect call would report it
    // as already under way; waiting for its end gives the true result.
    if (errno != EINTR) return Fail();
    return FinishConnect(socket, -1);
  }
  // With timeout_ms 200, connect returns at once with EINPROGRESS and FinishConnect waits up to
  // 200 ms. A timeout of 0 just looks once.
  fcntl(socket, F_SETFL, flags | O_NONBLOCK);
  bool connected = connect(socket, address.get(), address.length) == 0 ? Succeed()
                   : errno == EINPROGRESS || errno == EINTR  ? FinishConnect(socket, timeout_ms)
                                                             : Fail();
  // The caller's flags come back on success and failure alike. The last error was set before this
  // call, so whatever fcntl does to errno no longer matters.
  fcntl(socket, F_SETFL, flags);
  return connected;
}

int32_t SendSocket(Socket socket, const void* bytes, int32_t length) {
  if (length < 0) {
    SetLastError(kWsaEinval);
    return -1;
  }
  ssize_t sent;
  // MSG_NOSIGNAL makes a broken connection return EPIPE instead of raising SIGPIPE, whose default
  // action ends the process.
  do sent = send(socket, bytes, size_t(length), MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    NotifySocketSendWouldBlock(socket);
    // Restores the error after the hook, which may have changed errno, so that FailCount reports
    // the blocked send.
    errno = EWOULDBLOCK;
  }
  if (sent < 0) return FailCount();
  Succeed();
  return int32_t(sent);
}

int32_t ReceiveSocket(Socket socket, void* bytes, int32_t length) {
  if (length < 0) {
    SetLastError(kWsaEinval);
    return -1;
  }
  ssize_t got;
  do got = recv(socket, bytes, size_t(length), 0);
  while (got < 0 && errno == EINTR);
  // As in AcceptSocket, errno is kept across the hook. The hook runs whether data came, the peer
  // closed or nothing was there, because the attempt itself is what renews the read notification.
  int err = errno;
  NotifySocketReceived(socket);
  errno = err;
  if (got < 0) return FailCount();
  Succeed();
  return int32_t(got);
}

bool ShutdownSocket(Socket socket, ShutdownHow how) {
  if (shutdown(socket, int(how)) != 0) return Fail();
  return Succeed();
}

bool CloseSocket(Socket socket) {
  // The hook must run while the descriptor still belongs to this socket; after close another
  // thread may be given the same number.
  NotifySocketClosing(socket);
  // On Linux the descriptor is gone even when close reports EINTR, so this counts as success and
  // is not retried: a retry could close someone else's descriptor.
  if (close(socket) != 0 && errno != EINTR) return Fail();
  return Succeed();
}

bool SetSocketNonBlocking(Socket socket, bool non_blocking) {
  int flags = fcntl(socket, F_GETFL);
  if (flags < 0) return Fail();
  flags = non_blocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  if (fcntl(socket, F_SETFL, flags) != 0) return Fail();
  return Succeed();
}

bool LocalAddress(Socket socket, SocketAddress* address) {
  address->length = sizeof address->storage;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address->storage), &address->length) != 0) return Fail();
  return Succeed();
}

bool PeerAddress(Socket socket, SocketAddress* address) {
  address->length = sizeof address->storage;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address->storage), &address->length) != 0) return Fail();
  return Succeed();
}

// Ports are stored in network byte order, so ntohs is needed before comparing or printing them.
// Other address families give 0.
uint16_t AddressPort(const SocketAddress& address) {
  if (address.storage.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_port);
  if (address.storage.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address.storage)->sin6_port);
  return 0;
}

// Returns the addresses in the resolver's order. An empty vector goes with a last error that tells
// why.
std::vector<SocketAddress> ResolveAddress(std::string_view host, std::string_view service, int family, int type,
                                          bool passive) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = type;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  // A string_view need not end in a zero byte, which getaddrinfo requires, so both are copied
  // first.
  std::string host_text(host), service_text(service);
  addrinfo* found = nullptr;
  // Null stands for "not given": a null host means the wildcard address when passive is set and
  // the loopback address otherwise.
  int code = getaddrinfo(host_text.empty() ? nullptr : host_text.c_str(),
                         service_text.empty() ? nullptr : service_text.c_str(), &hints, &found);
  std::vector<SocketAddress> addresses;
  if (code != 0) {
    SetLastError(ResolverError(code));
    return addresses;
  }
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    SocketAddress address;
    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    addresses.push_back(address);
  }
  freeaddrinfo(found);
  Succeed();
  return addresses;
}

// host and service may each be null when not wanted; the strings that were asked for are changed
// only on success.
bool AddressName(const SocketAddress& address, std::string* host, std::string* service, int flags) {
  char host_text[NI_MAXHOST] = "", service_text[NI_MAXSERV] = "";
  int code = getnameinfo(address.get(), address.length, host ? host_text : nullptr, host ? sizeof host_text : 0,
                         service ? service_text : nullptr, service ? sizeof service_text : 0, flags);
  if (code != 0) {
    SetLastError(ResolverError(code));
    return false;
  }
  if (host) *host = host_text;
  if (service) *service = service_text;
  return Succeed();
}

// The timeout applies to each address, not to the whole call: a host with two silent addresses and
// 2000 ms can take about 4000 ms.
Socket ConnectTcp(std::string_view host, uint16_t port, int32_t timeout_ms) {
  std::vector<SocketAddress> addresses = ResolveAddress(host, std::to_string(port), AF_UNSPEC, SOCK_STREAM);
  // When resolving failed the loop below has nothing to try, and this resolver error is what the
  // caller gets.
  uint32_t error = GetLastError();
  for (const SocketAddress& address : addresses) {
    Socket socket = CreateSocket(address.storage.ss_family, SOCK_STREAM, 0);
    if (socket == kInvalidSocket) {
      error = GetLastError();
      continue;
    }
    if (ConnectSocket(socket, address, timeout_ms)) return socket;
    error = GetLastError();
    // Plain close leaves the closing hook uncalled for a socket the caller never saw. The error
    // was saved first, as the next CreateSocket may reset it.
    close(socket);
  }
  SetLastError(error);
  return kInvalidSocket;
}

Socket ListenTcp(std::string_view host, uint16_t port, int backlog) {
  std::vector<SocketAddress> addresses = ResolveAddress(host, std::to_string(port), AF_UNSPEC, SOCK_STREAM, true);
  uint32_t error = GetLastError();
  for (const SocketAddress& address : addresses) {
    Socket socket = CreateSocket(address.storage.ss_family, SOCK_STREAM, 0);
    if (socket == kInvalidSocket) {
      error = GetLastError();
      continue;
    }
    // Must be set before bind to have effect; it lets a restarted server take its port again while
    // old connections linger in TIME_WAIT.
    int reuse = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (BindSocket(socket, address) && ListenSocket(socket, backlog)) return socket;
    error = GetLastError();
    close(socket);
  }
  SetLastError(error);
  return kInvalidSocket;
}

}  // namespace platform
