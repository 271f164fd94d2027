// Tdp client: socket layer start-up, host resolution, the two connects, the send rule and
// the address texts. The client socket and the texts are process-wide, used by the
// interpreter thread alone.
#include "common/tdp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/configuration.h"
#include "common/failure.h"
#include "common/tdpsockets.h"
#include "platform/base/lasterror.h"
#include "platform/processes/thisprocess.h"
#include "platform/sockets/socket.h"
#include "platform/threads/waitable.h"
#include "platform/window/socket_notifier.h"

int32_t IsLAN = 0;

namespace {

constexpr uint32_t kClientSocketMessage = 1030;
constexpr int32_t kConnectAttempts = 10;
constexpr uint32_t kRetryDelayMs = 1000;
constexpr int32_t kNotInitialised = 10093;
constexpr int32_t kConnectionReset = 10054;
constexpr int32_t kNoBuffers = 10055;
constexpr int32_t kWouldBlock = 10035;
constexpr int32_t kOperationNotSupported = 10045;

bool started = false;
// Also cleared by the window thread when the peer of tarvo's or a report's socket closes.
std::atomic<int32_t> client_socket{0};
int32_t client_event_code = 0;
uint32_t local_address = 0;
// tarvo and the report programs: their client socket's data, queued by the window thread,
// and the signal of its write notifications that wakes a send that would block.
std::atomic<ProCon*> client_queue{nullptr};
platform::Semaphore send_semaphore(0, 1);
char address_text[16] = "";
std::string canonical_host_name;
std::string connect_error;

std::string DottedText(uint32_t networkAddress) {
  char text[INET_ADDRSTRLEN] = "";
  in_addr address{};
  address.s_addr = networkAddress;
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

platform::SocketAddress Ipv4Address(uint32_t networkAddress, int32_t port) {
  platform::SocketAddress address;
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  ipv4.sin_port = htons(static_cast<uint16_t>(port));
  ipv4.sin_addr.s_addr = networkAddress;
  std::memcpy(&address.storage, &ipv4, sizeof ipv4);
  address.length = sizeof ipv4;
  return address;
}

const char* LastSocketErrorName() { return ErrorName(static_cast<int32_t>(platform::GetLastError())); }

// A host beginning with a letter is a name to look up; anything else a dotted address. The
// address text follows the host. False with the lookup's error set when a name fails.
bool HostAddress(const char* host, uint32_t* networkAddress) {
  if (std::isalpha(static_cast<unsigned char>(host[0]))) {
    std::vector<platform::SocketAddress> found = platform::ResolveAddress(host, "", AF_INET, SOCK_STREAM);
    if (found.empty()) return false;
    *networkAddress = reinterpret_cast<const sockaddr_in*>(found.front().get())->sin_addr.s_addr;
  } else {
    in_addr parsed{};
    *networkAddress = inet_pton(AF_INET, host, &parsed) == 1 ? parsed.s_addr : INADDR_NONE;
  }
  SetLocalAddressText(*networkAddress);
  return true;
}

// What every connect does once connected: keep the socket, the host name and our address.
void KeepConnection(platform::Socket socket) {
  client_socket = socket;
  TdpOwnSocket(socket);
  LocalHostName();
  platform::SocketAddress local;
  if (!platform::LocalAddress(socket, &local)) {
    Warning("getsockname %s", LastSocketErrorName());
    return;
  }
  if (local.storage.ss_family == AF_INET) local_address = reinterpret_cast<const sockaddr_in*>(local.get())->sin_addr.s_addr;
}

const char* ConnectError(const char* format, const char* host) {
  char text[512];
  std::snprintf(text, sizeof text, format, host, LastSocketErrorName());
  connect_error = text;
  return connect_error.c_str();
}

enum class Attempt { kConnected, kNoSocket, kRefused };

// The part all connects share: up to `attempts` tries (at least one) 1 s apart, each with
// a new socket. Connected: the socket is kept as the client socket. Otherwise the last
// error is set and the client socket is 0.
Attempt ConnectAttempts(uint32_t networkAddress, int32_t port, int32_t attempts) {
  platform::SocketAddress address = Ipv4Address(networkAddress, port);
  for (int32_t attempt = 1;; ++attempt) {
    platform::Socket socket = platform::CreateSocket(AF_INET, SOCK_STREAM, 0);
    if (socket == platform::kInvalidSocket) {
      client_socket = 0;
      return Attempt::kNoSocket;
    }
    if (platform::ConnectSocket(socket, address, -1)) {
      KeepConnection(socket);
      return Attempt::kConnected;
    }
    uint32_t error = platform::GetLastError();
    platform::CloseSocket(socket);
    client_socket = 0;
    if (attempt >= attempts) {
      platform::SetLastError(error);
      return Attempt::kRefused;
    }
    platform::Sleep(kRetryDelayMs);
  }
}

// The set-up of the connects that end the process: the address, or the fatal box.
uint32_t AddressOrFatal(const char* host) {
  TdpStartup();
  uint32_t networkAddress = 0;
  if (!HostAddress(host, &networkAddress)) {
    FatalError("Internet Domain Name Server lookup for \"%s\" failed because %s", host, LastSocketErrorName());
  }
  return networkAddress;
}

[[noreturn]] void ActionServerUnreachable(const char* host) {
  FatalError(
      "Cannot connect to \"%s\" because %s\r\n\nCheck to see if the Action server process is running on your "
      "TARVO server.",
      host, LastSocketErrorName());
}

void SelectClientNotifications(platform::HWND window) {
  if (!platform::AsyncSelect(client_socket, window, kClientSocketMessage,
                             platform::FD_READ | platform::FD_WRITE | platform::FD_CLOSE)) {
    FatalError("At Accept WSAAsyncSelect() failed because %s", LastSocketErrorName());
  }
}

}  // namespace

void TdpStartup() { started = true; }

int32_t SecurePaymentSocket() { return kOperationNotSupported; }

uint32_t ResolveHost(const char* host) {
  std::vector<platform::SocketAddress> found = platform::ResolveAddress(host, "", AF_INET, SOCK_STREAM);
  if (found.empty()) return 0;
  return reinterpret_cast<const sockaddr_in*>(found.front().get())->sin_addr.s_addr;
}

void LocalHostName() {
  char name[81] = "";
  if (gethostname(name, sizeof name - 1) != 0) return;
  canonical_host_name = name;
  std::vector<platform::SocketAddress> found = platform::ResolveAddress(name, "", AF_INET, SOCK_STREAM);
  std::string canonical;
  if (!found.empty() && platform::AddressName(found.front(), &canonical, nullptr, NI_NAMEREQD)) {
    canonical_host_name = canonical;
  }
}

const char* CanonicalHostName() { return canonical_host_name.c_str(); }

int32_t TdpConnect(const char* host, int32_t port) {
  Attempt result = ConnectAttempts(AddressOrFatal(host), port, kConnectAttempts);
  if (result == Attempt::kNoSocket) {
    Warning("Cannot create TdpServer because %s", LastSocketErrorName());
    return 0;
  }
  if (result == Attempt::kRefused) ActionServerUnreachable(host);
  return 1;
}

int32_t TdpConnect(platform::HWND window, const char* host, int32_t port, int32_t notify, int32_t tries) {
  if (client_queue.load() == nullptr) client_queue.store(CreateProCon());
  uint32_t networkAddress = AddressOrFatal(host);
  Attempt result = ConnectAttempts(networkAddress, port, tries);
  if (result == Attempt::kNoSocket) {
    Warning("Cannot create TdpServer because %s", LastSocketErrorName());
    return 0;
  }
  if (result == Attempt::kRefused) ActionServerUnreachable(host);
  // The first three octets are the first three bytes of an address in network order.
  if (std::memcmp(&networkAddress, &local_address, 3) == 0) IsLAN = 1;
  if (notify != 0) SelectClientNotifications(window);
  return 1;
}

const char* TdpClientConnect(platform::HWND window, const char* host, int32_t port, int32_t eventCode,
                             int32_t tries, int32_t secure) {
  TdpStartup();
  uint32_t networkAddress = 0;
  if (!HostAddress(host, &networkAddress)) {
    return ConnectError("Internet Domain Name Server lookup for %s failed because %s", host);
  }
  // A secure connect never falls back to a plain one: without the protection nothing is sent.
  if (secure != 0) {
    if (const int32_t error = SecurePaymentSocket(); error != 0) {
      platform::SetLastError(static_cast<uint32_t>(error));
      return ConnectError("SecureSocket failed connecting to %s because %s", host);
    }
  }
  Attempt result = ConnectAttempts(networkAddress, port, tries);
  if (result == Attempt::kNoSocket) {
    connect_error = std::string("Cannot create TdpServer because ") + LastSocketErrorName();
    return connect_error.c_str();
  }
  if (result == Attempt::kRefused) {
    return ConnectError("Cannot connect to %s because %s", host);
  }
  if (eventCode != 0 &&
      !platform::AsyncSelect(client_socket, window, kClientSocketMessage, platform::FD_READ | platform::FD_CLOSE)) {
    FatalError("At Accept WSAAsyncSelect() failed because %s", LastSocketErrorName());
  }
  client_event_code = eventCode;
  return "";
}

int32_t TdpClientConnect(platform::HWND window, const char* host, int32_t port, int32_t notify, int32_t tries) {
  Attempt result = ConnectAttempts(AddressOrFatal(host), port, tries);
  if (result == Attempt::kNoSocket) {
    Warning("Cannot create TdpServer because %s", LastSocketErrorName());
    return 0;
  }
  if (result == Attempt::kRefused) FatalError("Cannot connect to %s because %s", host, LastSocketErrorName());
  if (notify != 0) SelectClientNotifications(window);
  return 1;
}

ProCon* TdpClientQueue() { return client_queue.load(); }

void TdpClientSocketWritable() { send_semaphore.Release(1); }

int32_t TdpClientSocket() { return client_socket; }
void SetTdpClientSocket(int32_t socket) { client_socket = socket; }
int32_t TdpClientEventCode() { return client_event_code; }

int32_t TdpClientSend(int32_t socket, const void* bytes, int32_t length, bool exitOnReset) {
  const uint8_t* next = static_cast<const uint8_t*>(bytes);
  int32_t sent = 0;
  // A short send is followed by the rest: a message cut in two would break the stream.
  while (sent < length) {
    int32_t went = platform::SendSocket(socket, next + sent, length - sent);
    if (went >= 0) {
      sent += went;
      continue;
    }
    int32_t error = static_cast<int32_t>(platform::GetLastError());
    if (error == kNoBuffers) {
      platform::Sleep(10000);
    } else if (error == kWouldBlock) {
      // tarvo and the report programs are woken early by the socket's write notification.
      if constexpr (kLibraryConfiguration == LibraryConfiguration::kInterpreter) {
        platform::Sleep(10);
      } else {
        platform::WaitFor(send_semaphore, 10);
      }
    } else if (error == kNotInitialised) {
      return kNotInitialised;
    } else if (error == kConnectionReset && exitOnReset) {
      platform::ExitProcess(2);
    } else {
      if constexpr (kLibraryConfiguration != LibraryConfiguration::kReport) Warning("TdpClientSend %s", ErrorName(error));
      platform::ExitProcess(3);
    }
  }
  return sent;
}

void SocketShutdown(int32_t socket) { platform::ShutdownSocket(socket, platform::ShutdownHow::kBoth); }

const char* LocalAddressText() { return address_text; }

void SetLocalAddressText(uint32_t networkAddress) {
  std::snprintf(address_text, sizeof address_text, "%s", DottedText(networkAddress).c_str());
}

const char* SocketPeerAddress(int32_t socket) {
  static char text[16];
  platform::SocketAddress peer;
  uint32_t networkAddress = 0;
  if (platform::PeerAddress(socket, &peer) && peer.storage.ss_family == AF_INET) {
    networkAddress = reinterpret_cast<const sockaddr_in*>(peer.get())->sin_addr.s_addr;
  }
  std::snprintf(text, sizeof text, "%s", DottedText(networkAddress).c_str());
  return text;
}

const char* PeerAddress12(int32_t socket) {
  static char text[13];
  platform::SocketAddress peer;
  uint8_t octets[4] = {0, 0, 0, 0};
  if (platform::PeerAddress(socket, &peer) && peer.storage.ss_family == AF_INET) {
    std::memcpy(octets, &reinterpret_cast<const sockaddr_in*>(peer.get())->sin_addr.s_addr, 4);
  }
  std::snprintf(text, sizeof text, "%03d%03d%03d%03d", octets[0], octets[1], octets[2], octets[3]);
  return text;
}

const char* AdapterMac(int32_t n) {
  static char text[64];
  text[0] = '\0';
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return text;
  int32_t index = 0;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK)) {
      continue;
    }
    if (index++ != n) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    std::string ip = "0.0.0.0";
    for (ifaddrs* other = list; other != nullptr; other = other->ifa_next) {
      if (other->ifa_addr != nullptr && other->ifa_addr->sa_family == AF_INET &&
          std::strcmp(other->ifa_name, entry->ifa_name) == 0) {
        ip = DottedText(reinterpret_cast<const sockaddr_in*>(other->ifa_addr)->sin_addr.s_addr);
        break;
      }
    }
    uint8_t mac[6] = {};
    std::memcpy(mac, link->sll_addr, link->sll_halen < 6 ? link->sll_halen : 6);
    std::snprintf(text, sizeof text, "%s %.2X-%.2X-%.2X-%.2X-%.2X-%.2X", ip.c_str(), mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    break;
  }
  freeifaddrs(list);
  return text;
}
