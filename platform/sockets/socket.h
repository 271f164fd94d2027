// BSD sockets with WinSock's failure numbers: every call sets the last error (10061 refused,
// 10054 reset, 10035 would block, ...). Sockets are Linux descriptors (close-on-exec); a
// send to a closed peer fails with 10054 instead of raising SIGPIPE.
#pragma once
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Socket = int;
constexpr Socket kInvalidSocket = -1;

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

Socket CreateSocket(int family, int type, int protocol);
bool BindSocket(Socket socket, const SocketAddress& address);
bool ListenSocket(Socket socket, int backlog);
// The accepted socket; peer (when given) receives the caller's address.
Socket AcceptSocket(Socket socket, SocketAddress* peer = nullptr);
// timeout_ms < 0 waits as long as the system does; otherwise a connect not done in time
// fails with 10060. The socket keeps its blocking mode.
bool ConnectSocket(Socket socket, const SocketAddress& address, int32_t timeout_ms);
// Bytes sent (possibly fewer than length), or -1.
int32_t SendSocket(Socket socket, const void* bytes, int32_t length);
// Bytes received; 0 when the peer closed; -1 on failure.
int32_t ReceiveSocket(Socket socket, void* bytes, int32_t length);
enum class ShutdownHow { kReceive = SHUT_RD, kSend = SHUT_WR, kBoth = SHUT_RDWR };
bool ShutdownSocket(Socket socket, ShutdownHow how);
bool CloseSocket(Socket socket);
bool SetSocketNonBlocking(Socket socket, bool non_blocking);

bool LocalAddress(Socket socket, SocketAddress* address);
bool PeerAddress(Socket socket, SocketAddress* address);
// The port of an IPv4 or IPv6 address (host order).
uint16_t AddressPort(const SocketAddress& address);

// Name services. Failures set WinSock's numbers (11001 host not found, 11002 try again, ...).
// host empty: the wildcard address (for binding); service: a port number or name.
std::vector<SocketAddress> ResolveAddress(std::string_view host, std::string_view service, int family, int type,
                                          bool passive = false);
// Host and service texts of an address; flags are getnameinfo's (NI_NUMERICHOST, ...).
bool AddressName(const SocketAddress& address, std::string* host, std::string* service, int flags);

// A TCP connection to host:port trying each resolved address in turn; kInvalidSocket with
// the last failure's error.
Socket ConnectTcp(std::string_view host, uint16_t port, int32_t timeout_ms);
// A listening TCP socket on host:port (host empty: every address; port 0: any free port).
Socket ListenTcp(std::string_view host, uint16_t port, int backlog);

}  // namespace platform
