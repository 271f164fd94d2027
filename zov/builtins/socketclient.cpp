// Client-side socket builtins. Receive failures that a script can act on come back as
// empty results; only wrong operands and the failures the language names are run-time
// errors.
#include "zov/builtins/socketclient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/tdp.h"
#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "platform/sockets/socket.h"
#include "platform/threads/waitable.h"
#include "zov/builtins/tls_builtins.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/window/windows.h"

using namespace platform::bytes;

namespace {

// Connects scripts to servers, moves data over plain sockets or TLS connections, and looks up host
// names and addresses. RecvLineNode reads in blocks and keeps what follows its line in look_ahead;
// RecvChunkNode, RecvSocketNode and RecvByteNode drain that buffer before they read the
// connection, so the stream stays in order when a script mixes them. RecvPacketNode reads the
// socket directly. The buffer and peer_closed belong to the process, not to a connection. Operands
// are checked before any transfer, and a wrong one ends the run through ExecError.
constexpr int32_t kLookAheadSize = 8192;
constexpr int32_t kPacketReceive = 8192;
constexpr int32_t kByteReceive = 10485760;
constexpr int32_t kTlsReceive = 100000;
// These are Winsock error numbers, compared with what platform::GetLastError reports after a
// failed receive.
constexpr uint32_t kWouldBlock = 10035;
constexpr uint32_t kNotSocket = 10038;
constexpr uint32_t kConnectionAborted = 10053;
constexpr uint32_t kConnectionReset = 10054;
constexpr uint32_t kRetryMs = 5;

// What a recvline read beyond its line, taken first by the other receive forms.
uint8_t look_ahead[kLookAheadSize];
// Stays between 0 and kLookAheadSize; the unread bytes are the first look_ahead_count of the
// buffer.
int32_t look_ahead_count = 0;
// Set when recvline read 0 bytes: the next recvline answers the empty string once.
bool peer_closed = false;

RV StringOf(const uint8_t* bytes, int32_t length) {
  return MakeStringN(reinterpret_cast<const char*>(bytes), length);
}

// Takes up to n look-ahead bytes into out and moves the rest to the front.
int32_t TakeLookAhead(uint8_t* out, int32_t n) {
  // n must not be negative, and out must have room for it. With 10 bytes held and n 4, bytes 0 to
  // 3 go out, bytes 4 to 9 move to the front and the count becomes 6; with n 20 all 10 go out. The
  // move needs memmove because the two ranges can overlap.
  const int32_t taken = std::min(n, look_ahead_count);
  std::memcpy(out, look_ahead, static_cast<size_t>(taken));
  std::memmove(look_ahead, look_ahead + taken, static_cast<size_t>(look_ahead_count - taken));
  look_ahead_count -= taken;
  return taken;
}

// The message is a format that must take the file as a string and then the line as a number, in
// that order.
int32_t SocketOperand(Operand* operand, const char* message) {
  RV value = EvalOperand(operand);
  if (value->type != REF_RV) ExecError(message, operand->file, operand->line);
  return IntegerOf(value);
}

// A socket (an integer) or a TLS connection (an ssl value).
RV ConnectionOperand(Operand* operand, const char* message) {
  RV value = EvalOperand(operand);
  if (value->type != REF_RV && value->type != SSL_RV) ExecError(message, operand->file, operand->line);
  return value;
}

// The tuple is (host, port[, tries[, event code]]), the port being a string. The result is the
// socket as an integer, or the failure text as a string, so a script tells the two apart by type.
RV Connect(Operand* operand, const char* name, int32_t secure) {
  RV args = Protect(EvalOperand(operand));
  // A value that is no tuple counts as order 0 and so fails the same range test.
  const int32_t order = args->type == TUPLE_RV ? AsTuple(args)->order : 0;
  if (order < 2 || order > 4)
    ExecError("%s line %d, %s requires tuple of order 2, 3 or 4", operand->file, operand->line, name);
  RV host = ItemValue(args, 0);
  RV port = ItemValue(args, 1);
  if (host->type != STRING_RV || port->type != STRING_RV)
    ExecError("%s line %d, %s requires tuple of form (string_rv, string_rv)", operand->file, operand->line, name);
  if (order >= 3 && ItemValue(args, 2)->type != REF_RV)
    ExecError("%s line %d, %s requires tuple of form (string_rv, string_rv, ref)", operand->file, operand->line, name);
  if (order == 4 && ItemValue(args, 3)->type != REF_RV)
    ExecError("%s line %d, %s requires tuple of form (string_rv, string_rv, ref, ref)", operand->file, operand->line,
              name);
  // Without a third element there are 10 tries; without a fourth the event code is 0.
  const int32_t tries = order >= 3 ? IntegerOf(ItemValue(args, 2)) : 10;
  const int32_t eventCode = order == 4 ? IntegerOf(ItemValue(args, 3)) : 0;
  OWindow* window = CurrentOutputWindow();
  const std::string hostText(StringText(host), static_cast<size_t>(StringLength(host)));
  // atoi stops at the first character that is no digit: "80x" gives 80, and text without a leading
  // number gives 0.
  const int32_t portNumber = std::atoi(std::string(StringText(port), static_cast<size_t>(StringLength(port))).c_str());
  const char* failure = TdpClientConnect(window != nullptr ? window->hwnd : 0, hostText.c_str(), portNumber, eventCode,
                                         tries, secure);
  if (failure[0] != 0) return Unprotect1(MakeString(failure));
  return Unprotect1(MakeInteger(TdpClientSocket()));
}

// One receive of at most length bytes, retried while the socket would block.
int32_t ReceiveRetrying(int32_t socket, uint8_t* bytes, int32_t length) {
  // Waits as long as it takes, asking again every 5 ms. A result of 0, the peer's close, goes back
  // at once, as does any other error, whose number the caller then reads from GetLastError.
  for (;;) {
    const int32_t got = platform::ReceiveSocket(socket, bytes, length);
    if (got >= 0 || platform::GetLastError() != kWouldBlock) return got;
    platform::Sleep(kRetryMs);
  }
}

}  // namespace

RV ConnectNode(Operand* operand, Operand*) { return Connect(operand, "connect", 0); }
RV ConnectsNode(Operand* operand, Operand*) { return Connect(operand, "connects", 1); }

RV SendPacketNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  if (args->type != TUPLE_RV || AsTuple(args)->order != 2)
    ExecError("%s line %d, sendpacket requires tuple of order 2", operand->file, operand->line);
  RV socket = ItemValue(args, 0);
  RV data = ItemValue(args, 1);
  if (socket->type != REF_RV || (data->type != STRING_RV && data->type != BYTE_RV))
    ExecError("%s line %d, sendpacket requires tuple of form (ref_rv, string_rv|byte_rv)", operand->file,
              operand->line);
  const uint8_t* bytes = data->type == STRING_RV ? reinterpret_cast<const uint8_t*>(StringText(data)) : AsByte(data)->data;
  const int32_t length = data->type == STRING_RV ? StringLength(data) : AsByte(data)->length;
  // The packet is a 4-byte count followed by the data, and the count includes its own 4 bytes:
  // "abc" goes out as the number 7 and 3 bytes, and empty data as the number 4 alone.
  std::vector<uint8_t> packet(static_cast<size_t>(length) + 4);
  PutU32(packet.data(), static_cast<uint32_t>(packet.size()));
  std::memcpy(packet.data() + 4, bytes, static_cast<size_t>(length));
  TdpClientSend(IntegerOf(socket), packet.data(), static_cast<int32_t>(packet.size()), true);
  Pop();
  return UnitValue;
}

RV RecvPacketNode(Operand* operand, Operand*) {
  const int32_t socket = SocketOperand(operand, "%s line %d, recvpacket requires ref");
  std::vector<uint8_t> bytes(kPacketReceive);
  const int32_t got = platform::ReceiveSocket(socket, bytes.data(), kPacketReceive);
  // The text is what one receive brought, less the 4 bytes of the count, so it has at most 8188
  // bytes. A failure, a close and a packet too short to hold the count all give the empty string.
  if (got <= 3) return MakeString("");
  return StringOf(bytes.data() + 4, got - 4);
}

RV RecvChunkNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  if (args->type != TUPLE_RV || AsTuple(args)->order != 2)
    ExecError("%s line %d, recvchunk requires tuple of order 2", operand->file, operand->line);
  RV connection = ItemValue(args, 0);
  if (connection->type != REF_RV && connection->type != SSL_RV)
    ExecError("%s line %d, recvchunk requires socket or ssl as 1st arg", operand->file, operand->line);
  if (ItemValue(args, 1)->type != REF_RV)
    ExecError("%s line %d, recvchunk requires ref as 2nd arg", operand->file, operand->line);
  // The result is either exactly n bytes or the empty string. A negative n counts as 0, which
  // gives the empty string without reading the connection.
  const int32_t n = std::max(IntegerOf(ItemValue(args, 1)), 0);
  std::vector<uint8_t> chunk(static_cast<size_t>(n));
  // If the look-ahead already covers n, neither loop below runs and the connection is not touched.
  int32_t have = TakeLookAhead(chunk.data(), n);
  if (connection->type == SSL_RV) {
    while (have < n) {
      // The last argument false asks for no waiting, so a read without data ends in an outcome
      // other than kDone and the chunk comes back empty; only kFailed ends the run.
      const TlsTransfer read = TlsRead(connection, chunk.data() + have, n - have, false);
      if (read.outcome == TlsOutcome::kFailed)
        ExecError("%s line %d, recvchunk (ssl) %s", operand->file, operand->line, TlsFailureText());
      if (read.outcome != TlsOutcome::kDone) return Unprotect1(MakeString(""));
      have += read.result;
    }
    return Unprotect1(StringOf(chunk.data(), n));
  }
  const int32_t socket = IntegerOf(connection);
  while (have < n) {
    const int32_t got = platform::ReceiveSocket(socket, chunk.data() + have, n - have);
    if (got == 0) return Unprotect1(MakeString(""));
    if (got < 0) {
      const uint32_t error = platform::GetLastError();
      if (error == kWouldBlock) {
        // The short sleep keeps a script that polls with recvchunk in a loop from spinning.
        platform::Sleep(kRetryMs);
        return Unprotect1(MakeString(""));
      }
      ExecError("%s line %d, recvchunk SOCKET_ERROR = %s, p = %u, t = %u, n = %u", operand->file, operand->line,
                ErrorName(static_cast<int32_t>(error)), static_cast<unsigned>(have), static_cast<unsigned>(have),
                static_cast<unsigned>(n));
    }
    have += got;
  }
  return Unprotect1(StringOf(chunk.data(), n));
}

RV RecvSocketNode(Operand* operand, Operand*) {
  RV connection = ConnectionOperand(operand, "%s line %d, recvsocket requires ref or ssl");
  // Either size holds a full look-ahead of 8192 bytes, which the take below depends on.
  std::vector<uint8_t> bytes(connection->type == SSL_RV ? kTlsReceive : kPacketReceive);
  // Bytes at hand are answered alone, without a receive, so the call does not wait for more while
  // it has something to give.
  if (look_ahead_count > 0) {
    const int32_t taken = TakeLookAhead(bytes.data(), look_ahead_count);
    return StringOf(bytes.data(), taken);
  }
  if (connection->type == SSL_RV) {
    const TlsTransfer read = TlsRead(connection, bytes.data(), kTlsReceive, false);
    // A failed TLS read gives the empty string here, where recvbyte ends the run.
    return read.outcome == TlsOutcome::kDone ? StringOf(bytes.data(), read.result) : MakeString("");
  }
  const int32_t socket = IntegerOf(connection);
  const int32_t got = ReceiveRetrying(socket, bytes.data(), kPacketReceive);
  if (got < 0) {
    const uint32_t error = platform::GetLastError();
    // A closed, aborted or reset connection reads as the empty string, the same as the peer's
    // orderly close, for which got is 0.
    if (error == kNotSocket || error == kConnectionAborted || error == kConnectionReset) return MakeString("");
    ExecError("%s line %d, recvsocket %s", operand->file, operand->line, ErrorName(static_cast<int32_t>(error)));
  }
  return StringOf(bytes.data(), got);
}

RV RecvByteNode(Operand* operand, Operand*) {
  // The 10 MB buffer is made on the first call and kept, so later calls do not allocate and clear
  // it again.
  static std::vector<uint8_t> bytes;
  RV connection = ConnectionOperand(operand, "%s line %d, recvbyte requires ref or ssl");
  if (bytes.empty()) bytes.resize(kByteReceive);
  if (look_ahead_count > 0) {
    const int32_t taken = TakeLookAhead(bytes.data(), look_ahead_count);
    return MakeByte(bytes.data(), taken);
  }
  if (connection->type == SSL_RV) {
    const TlsTransfer read = TlsRead(connection, bytes.data(), kByteReceive, false);
    if (read.outcome == TlsOutcome::kFailed)
      ExecError("%s line %d, recvbyte (ssl) %s", operand->file, operand->line, TlsFailureText());
    // An outcome that is neither data nor failure gives an empty byte value.
    return MakeByte(bytes.data(), read.outcome == TlsOutcome::kDone ? read.result : 0);
  }
  const int32_t socket = IntegerOf(connection);
  const int32_t got = ReceiveRetrying(socket, bytes.data(), kByteReceive);
  if (got < 0) {
    const uint32_t error = platform::GetLastError();
    // An aborted connection is not in this list, so unlike in recvsocket it ends the run.
    if (error == kNotSocket || error == kConnectionReset) return MakeByte(nullptr, 0);
    ExecError("%s line %d, recvbyte %s", operand->file, operand->line, ErrorName(static_cast<int32_t>(error)));
  }
  return MakeByte(bytes.data(), got);
}

RV RecvLineNode(Operand* operand, Operand*) {
  RV connection = ConnectionOperand(operand, "%s line %d, recvline requires ref or ssl");
  // Tested before any read. The call that saw the close has already handed out what was left in
  // the buffer, so this empty answer holds no text back, and the call after it reads the
  // connection again.
  if (peer_closed) {
    peer_closed = false;
    return MakeString("");
  }
  // Kept across reads, so each pass looks only at the bytes that have just arrived.
  int32_t scanned = 0;
  for (;;) {
    for (; scanned < look_ahead_count; ++scanned) {
      // A newline belongs to its line, but byte 27 starts the next one. "ok", a newline and "rest"
      // give 3 bytes and leave "rest". "ab", byte 27 and "c" give "ab"; on the next call byte 27
      // stands at index 0, where it must not end the line, or the call would answer an empty
      // string and never get past it.
      if (look_ahead[scanned] == '\n' || (look_ahead[scanned] == 27 && scanned > 0)) {
        const int32_t length = look_ahead[scanned] == '\n' ? scanned + 1 : scanned;
        uint8_t line[kLookAheadSize];
        TakeLookAhead(line, length);
        return StringOf(line, length);
      }
    }
    // A full buffer without a line end is answered as a line of 8192 bytes. Leaving here also
    // keeps the room for the next read above 0; a receive of 0 bytes would look like the peer's
    // close.
    if (look_ahead_count == kLookAheadSize) break;
    if (connection->type == SSL_RV) {
      // A read that wants more data waits for it; a broken connection ends the line as a
      // reset socket does.
      const TlsTransfer read =
          TlsRead(connection, look_ahead + look_ahead_count, kLookAheadSize - look_ahead_count, true);
      if (read.outcome == TlsOutcome::kClosed) peer_closed = true;
      if (read.outcome != TlsOutcome::kDone) break;
      look_ahead_count += read.result;
      continue;
    }
    const int32_t got =
        platform::ReceiveSocket(IntegerOf(connection), look_ahead + look_ahead_count, kLookAheadSize - look_ahead_count);
    if (got == 0) {
      peer_closed = true;
      break;
    }
    if (got < 0) {
      const uint32_t error = platform::GetLastError();
      // A broken connection ends the line with what has arrived, but does not set peer_closed as
      // an orderly close does.
      if (error == kConnectionReset || error == kConnectionAborted) break;
      ExecError("%s line %d, recvline SOCKET_ERROR %s", operand->file, operand->line,
                ErrorName(static_cast<int32_t>(error)));
    }
    look_ahead_count += std::max(got, 0);
  }
  // Reached without a line end: everything held goes out and the buffer is left empty.
  uint8_t line[kLookAheadSize];
  const int32_t length = TakeLookAhead(line, look_ahead_count);
  return StringOf(line, length);
}

RV IpOfNode(Operand* operand, Operand*) {
  return MakeString(SocketPeerAddress(SocketOperand(operand, "%s line %d, ipof requires ref")));
}

RV Ip12OfNode(Operand* operand, Operand*) {
  return MakeString(PeerAddress12(SocketOperand(operand, "%s line %d, ip12of requires ref")));
}

RV ShutdownNode(Operand* operand, Operand*) {
  SocketShutdown(SocketOperand(operand, "%s line %d, shutdown requires ref"));
  return UnitValue;
}

RV HostNameNode(Operand*, Operand*) {
  // The result of this call is dropped; the script gets the canonical name.
  LocalHostName();
  return MakeString(CanonicalHostName());
}

// Takes an IPv4 address in dotted form and answers the name registered for it. A failure is
// answered as the error's name, also a string.
RV ComputerNameNode(Operand* operand, Operand*) {
  const char* address = Argument<STRING_RV>(operand, "computername").data();
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  if (inet_pton(AF_INET, address, &ipv4.sin_addr) != 1) {
    // inet_pton does not set the platform's last error for text that is no address, so it is set
    // here for LastErrorName to read.
    platform::SetLastError(11001);
    return MakeString(LastErrorName());
  }
  platform::SocketAddress socketAddress;
  std::memcpy(&socketAddress.storage, &ipv4, sizeof ipv4);
  socketAddress.length = sizeof ipv4;
  std::string host;
  std::string service;
  // NI_NAMEREQD makes an address without a name a failure; otherwise the lookup would succeed with
  // the address itself as text. NI_NUMERICSERV spares a lookup of the service, which is not used.
  if (!platform::AddressName(socketAddress, &host, &service, NI_NUMERICSERV | NI_NAMEREQD))
    return MakeString(LastErrorName());
  return MakeString(host.c_str());
}

RV LookupDnsNode(Operand* operand, Operand*) {
  RV host = EvalOperand(operand);
  if (host->type != STRING_RV) ExecError("%s line %d, lookupdns expects string", operand->file, operand->line);
  const uint32_t address = ResolveHost(std::string(StringText(host), static_cast<size_t>(StringLength(host))).c_str());
  in_addr in{};
  in.s_addr = address;
  char text[INET_ADDRSTRLEN] = "0.0.0.0";
  inet_ntop(AF_INET, &in, text, sizeof text);
  return MakeString(text);
}

RV SendErrorsNode(Operand* operand, Operand*) {
  // The operand is evaluated for its effects alone; its value and type do not matter.
  EvalOperand(operand);
  return UnitValue;
}
