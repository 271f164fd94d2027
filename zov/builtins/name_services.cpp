// DNS through the resolver, to its own servers or to the one server the setting
// TARVO_DNS_SERVER names as "address:port"; answers come from the network, so they are read
// only through the resolver's bounds-checked parser. The echo goes out on an unprivileged
// ICMP socket, or a raw one when the process may open it. Secure DNS update needs a
// security service Linux lacks and answers that it is not supported.
#include "zov/builtins/name_services.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/tdp.h"
#include "platform/base/lasterror.h"
#include "zov/core/arguments.h"

namespace {

constexpr int32_t kErrorAccessDenied = 5;
constexpr int32_t kErrorNotSupported = 50;
constexpr int32_t kErrorInvalidParameter = 87;
constexpr int32_t kErrorInvalidName = 123;
constexpr int32_t kErrorTimeout = 1460;
constexpr int32_t kDnsRcodeErrors = 9000;  // + the answer's code: 9003 is a name that does not exist
constexpr int32_t kDnsNoRecords = 9501;
constexpr int32_t kDnsBadPacket = 9502;
constexpr int32_t kDnsNoServers = 9852;
constexpr int32_t kIpRequestTimedOut = 11010;
constexpr char kEchoData[] = "Data Buffer";  // sent with its terminating zero: 12 bytes

RV Failure(int32_t code) {
  platform::SetLastError(static_cast<uint32_t>(code));
  return MakeString(ErrorName(code));
}

// The server the setting names; false when it is set but names no IPv4 address and port.
bool NamedServer(sockaddr_in* server, bool* named) {
  const char* setting = std::getenv("TARVO_DNS_SERVER");
  *named = setting != nullptr && *setting != '\0';
  if (!*named) return true;
  std::string text = setting;
  size_t colon = text.rfind(':');
  std::string address = colon == std::string::npos ? text : text.substr(0, colon);
  long port = 53;
  if (colon != std::string::npos) {
    char* end = nullptr;
    port = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || port < 1 || port > 65535) return false;
  }
  *server = {};
  server->sin_family = AF_INET;
  server->sin_port = htons(static_cast<uint16_t>(port));
  return inet_pton(AF_INET, address.c_str(), &server->sin_addr) == 1;
}

// Asks the servers for the records of one name and type: 0 and the answer, or the error code.
int32_t Ask(const char* name, int type, std::vector<uint8_t>* answer) {
  sockaddr_in server;
  bool named = false;
  if (!NamedServer(&server, &named)) return kDnsNoServers;
  struct __res_state state {};
  if (res_ninit(&state) != 0) return kDnsNoServers;
  if (named) {
    state.nsaddr_list[0] = server;
    state.nscount = 1;
  }
  uint8_t query[NS_PACKETSZ];
  int32_t result = 0;
  int length = res_nmkquery(&state, ns_o_query, name, ns_c_in, type, nullptr, 0, nullptr, query, sizeof query);
  if (length < 0) {
    result = kErrorInvalidName;
  } else {
    answer->resize(NS_MAXMSG);
    int got = res_nsend(&state, query, length, answer->data(), static_cast<int>(answer->size()));
    if (got < 0) {
      result = errno == ETIMEDOUT || errno == 0 ? kErrorTimeout : static_cast<int32_t>(platform::SocketErrorFromErrno(errno));
    } else {
      answer->resize(std::min(static_cast<size_t>(got), answer->size()));
    }
  }
  res_nclose(&state);
  return result;
}

// The first answer record of the asked type; false when the answer has none.
bool FirstAnswer(ns_msg* message, int type, ns_rr* record, int32_t* error) {
  for (int i = 0, count = ns_msg_count(*message, ns_s_an); i < count; i++) {
    if (ns_parserr(message, ns_s_an, i, record) < 0) {
      *error = kDnsBadPacket;
      return false;
    }
    if (ns_rr_type(*record) == type) return true;
  }
  *error = kDnsNoRecords;
  return false;
}

// A host name within the answer (compressed names point back into it).
RV HostName(const ns_msg& message, const uint8_t* at) {
  char host[NS_MAXDNAME];
  if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), at, host, sizeof host) < 0)
    return Failure(kDnsBadPacket);
  return MakeString(host);
}

uint16_t Checksum(const uint8_t* bytes, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (length % 2) sum += static_cast<uint32_t>(bytes[length - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// An unprivileged ICMP socket, else a raw one (whose reads carry the IP header); -1 when
// neither may be opened.
int OpenEchoSocket(bool* raw) {
  *raw = false;
  int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (socket >= 0) return socket;
  *raw = true;
  return ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// True when the datagram is the reply to our echo from the target. An unprivileged socket
// gets only replies to its own identifier, which the kernel chose.
bool IsOurReply(const uint8_t* bytes, ssize_t got, bool raw, uint16_t identifier, uint16_t sequence) {
  if (raw) {
    if (got < static_cast<ssize_t>(sizeof(ip))) return false;
    ssize_t header = (bytes[0] & 0x0f) * 4;
    if (header < static_cast<ssize_t>(sizeof(ip)) || got < header) return false;
    bytes += header;
    got -= header;
  }
  if (got < ICMP_MINLEN) return false;
  icmphdr reply;
  std::memcpy(&reply, bytes, sizeof reply);
  return reply.type == ICMP_ECHOREPLY && ntohs(reply.un.echo.sequence) == sequence &&
         (!raw || ntohs(reply.un.echo.id) == identifier);
}

// One echo to the target: the round trip in ms, or -1 with the last error set.
int32_t Echo(const in_addr& target, int32_t timeoutMs) {
  static uint16_t sequence = 0;
  bool raw = false;
  int socket = OpenEchoSocket(&raw);
  if (socket < 0) {
    if (errno == EPERM || errno == EACCES) platform::SetLastError(kErrorAccessDenied);
    else platform::SetLastSocketError(errno);
    return -1;
  }
  const uint16_t identifier = static_cast<uint16_t>(getpid());
  ++sequence;
  uint8_t request[sizeof(icmphdr) + sizeof kEchoData] = {};
  icmphdr header{};
  header.type = ICMP_ECHO;
  header.un.echo.id = htons(identifier);
  header.un.echo.sequence = htons(sequence);
  std::memcpy(request, &header, sizeof header);
  std::memcpy(request + sizeof header, kEchoData, sizeof kEchoData);
  uint16_t sum = htons(Checksum(request, sizeof request));
  std::memcpy(request + offsetof(icmphdr, checksum), &sum, sizeof sum);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = target;
  const auto start = std::chrono::steady_clock::now();
  if (sendto(socket, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
    platform::SetLastSocketError(errno);
    close(socket);
    return -1;
  }
  const auto deadline = start + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{socket, POLLIN, 0};
    if (left.count() < 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
    uint8_t reply[1500];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t got = recvfrom(socket, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) continue;
    if (from.sin_addr.s_addr != target.s_addr || !IsOurReply(reply, got, raw, identifier, sequence)) continue;
    close(socket);
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
  close(socket);
  platform::SetLastError(kIpRequestTimedOut);
  return -1;
}

}  // namespace

RV DnsQueryNode(Operand* operand, Operand*) {
  auto [arguments, name, type] = Arguments<STRING_RV, REF_RV>(operand, "dnsquery");
  if (type < 1 || type > 65535) return Failure(kErrorInvalidParameter);
  std::vector<uint8_t> answer;
  if (int32_t error = Ask(name.data(), type, &answer)) return Failure(error);
  ns_msg message;
  if (ns_initparse(answer.data(), static_cast<int>(answer.size()), &message) < 0) return Failure(kDnsBadPacket);
  if (int code = ns_msg_getflag(message, ns_f_rcode)) return Failure(kDnsRcodeErrors + code);
  ns_rr record;
  int32_t error = 0;
  if (!FirstAnswer(&message, type, &record, &error)) return Failure(error);
  switch (type) {
    case ns_t_a: {
      if (ns_rr_rdlen(record) != 4) return Failure(kDnsBadPacket);
      int32_t address;
      std::memcpy(&address, ns_rr_rdata(record), 4);
      return MakeInteger(address);
    }
    case ns_t_ptr:
      return HostName(message, ns_rr_rdata(record));
    case ns_t_mx:
      if (ns_rr_rdlen(record) < 3) return Failure(kDnsBadPacket);
      return HostName(message, ns_rr_rdata(record) + 2);
    default:
      return MakeTuple();
  }
}

RV DnsUpdateNode(Operand* operand, Operand*) {
  Arguments<STRING_RV, REF_RV, STRING_RV, STRING_RV, STRING_RV>(operand, "dnsupdate");
  return Failure(kErrorNotSupported);
}

RV PingNode(Operand* operand, Operand*) {
  auto [arguments, text, timeoutMs] = Arguments<STRING_RV, REF_RV>(operand, "ping");
  in_addr target{};
  if (inet_pton(AF_INET, text.data(), &target) != 1) return MakeString("ping - Invalid IP address format");
  int32_t milliseconds = Echo(target, timeoutMs);
  if (milliseconds >= 0) return MakeInteger(milliseconds);
  if (platform::GetLastError() == kIpRequestTimedOut) return MakeString("Timed out");
  return MakeString(LastErrorName());
}

RV MacAddressNode(Operand* operand, Operand*) { return MakeString(AdapterMac(Argument<REF_RV>(operand, "macaddress"))); }
