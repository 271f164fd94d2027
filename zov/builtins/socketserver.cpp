// Server-side socket builtins. The window's thread accepts and receives (common/tdpserver);
// these builtins, on the interpreter thread, take what it queued. Clients are told apart by
// their socket numbers, which come back in every result.
#include "zov/builtins/socketserver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/memory.h"
#include "common/procon.h"
#include "common/tdp.h"
#include "common/tdpserver.h"
#include "common/tdpsockets.h"
#include "platform/base/bytes.h"
#include "platform/threads/waitable.h"
#include "platform/window/window.h"
#include "zov/builtins/etr.h"
#include "zov/builtins/tls_builtins.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/window/input_queues.h"
#include "zov/window/socket_messages.h"
#include "zov/window/windows.h"

using namespace platform::bytes;

namespace {

// The window thread's answer to the listen request, among whatever keys were typed.
constexpr uint8_t kListening = 1;
// The wait between two looks at the key queue while listen waits for its answer, so the loop does
// not spin.
constexpr uint32_t kKeyPauseMs = 100;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kCarriageReturn = 13;
// Handed to ErrorName by send when the number is not an owned socket, so the script gets an error
// text in the same form as for a failed send.
constexpr int32_t kNotSocket = 10038;

// A terminal client's line being typed. The buffer exists from the client's first chunk on.
struct TerminalLine {
  int32_t socket;
  // Set by the first non-empty chunk and kept when a finished line is cleared. Until then a lone
  // backspace is stored like other input: as a first byte below 32 it is returned at once as a
  // line.
  bool has_buffer;
  std::string line;
};

// Kept between recvblock calls, since a call returns as soon as one client finishes a line while
// others may be halfway through theirs.
std::vector<TerminalLine> terminal_lines;

// Finds the client's entry or adds an empty one. The reference holds only until the next entry is
// added or erased, because either can move the vector's elements.
TerminalLine& TerminalLineOf(int32_t socket) {
  for (TerminalLine& entry : terminal_lines) {
    if (entry.socket == socket) return entry;
  }
  terminal_lines.push_back(TerminalLine{socket, false, {}});
  return terminal_lines.back();
}

// Drops a half-typed line when its client is gone, so that a later client given the same socket
// number does not inherit it. A socket without an entry is ignored.
void ForgetTerminalLine(int32_t socket) {
  for (auto entry = terminal_lines.begin(); entry != terminal_lines.end(); ++entry) {
    if (entry->socket == socket) {
      terminal_lines.erase(entry);
      return;
    }
  }
}

// The client-data queue exists once the script listens; reading it before would wait for
// ever on nothing.
void RequireListening(Operand* operand, const char* name) {
  if (ClientDataQueue == nullptr) ExecError("%s line %d, %s before listen", operand->file, operand->line, name);
}

// "a.b.c.d" with missing parts 0, in network order.
uint32_t ParseListenAddress(const std::string& text) {
  uint8_t parts[4] = {0, 0, 0, 0};
  const char* at = text.c_str();
  for (int32_t i = 0; i < 4 && *at != 0; ++i) {
    parts[i] = static_cast<uint8_t>(std::strtoul(at, const_cast<char**>(&at), 10));
    if (*at != '.') break;
    ++at;
  }
  uint32_t address;
  // Copying the bytes as they stand keeps the first part first in memory on a machine of either
  // byte order.
  std::memcpy(&address, parts, sizeof address);
  return address;
}

// (socket, value, flag)
RV ResultTuple(int32_t socket, RV value, int32_t flag) {
  // The value is protected before the tuple is made, since making a cell may collect. The two pops
  // below release the tuple and the value, so the caller receives an unprotected result.
  Protect(value);
  RV result = Protect(MakeTuple());
  AppendValue(result, MakeInteger(socket));
  AppendValue(result, value);
  AppendValue(result, MakeInteger(flag));
  Pop();
  Pop();
  return result;
}

}  // namespace

// Posts the address and port to the window thread, then takes keys from the window until
// kListening appears. Other keys taken during this wait are dropped. The result is the local
// address as text.
RV ListenNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  if (args->type != TUPLE_RV || AsTuple(args)->order != 2 || ItemValue(args, 0)->type != STRING_RV ||
      ItemValue(args, 1)->type != REF_RV)
    ExecError("%s line %d, listen expects (str, ref) i.e. (IP, Port)", operand->file, operand->line);
  RV ip = ItemValue(args, 0);
  // The address and port are copied into plain numbers before the pop, so nothing below depends on
  // the argument tuple staying alive.
  const uint32_t address = ParseListenAddress(std::string(StringText(ip), static_cast<size_t>(StringLength(ip))));
  const int32_t port = IntegerOf(ItemValue(args, 1));
  Pop();
  OWindow* w = CurrentOutputWindow();
  // The window handle is used only once ready has been obtained; ready is released again after the
  // post so that others can wait on it too.
  platform::WaitFor(w->ready, platform::kInfinite);
  platform::PostMessage(w->hwnd, kListenRequestMessage, static_cast<platform::WPARAM>(port),
                        static_cast<platform::LPARAM>(address));
  w->ready.Release();
  while (TakeKey(w) != kListening) platform::Sleep(kKeyPauseMs);
  return MakeString(LocalAddressText());
}

RV AcceptNode(Operand*, Operand*) { return MakeInteger(ConsumeInt(TdpAcceptQueue())); }

// Four bytes are one whole socket number, the unit accept consumes. This only looks, and leaves
// the number queued.
RV OkToAcceptNode(Operand*, Operand*) { return MakeInteger(QueuedBytes(TdpAcceptQueue()) >= 4 ? 1 : 0); }

// The flag, not the text, tells whether a chunk was read: a chunk of length 0 also gives an empty
// string, but with flag 1.
RV RecvNode(Operand* operand, Operand*) {
  RequireListening(operand, "recv");
  static uint8_t chunk[kTdpChunkSize];
  int32_t socket = 0;
  int32_t length = 0;
  if (TdpReadChunk(ClientDataQueue, &socket, &length, chunk) == 0) return ResultTuple(socket, MakeString(""), 0);
  return ResultTuple(socket, MakeStringN(reinterpret_cast<const char*>(chunk), length), 1);
}

// Gathers chunks from all clients, each into its own line, and returns when any one line is
// finished or a read yields flag 0. Chunks "di" and "r\r" from one socket give "dir\r", with the
// carriage return kept.
RV RecvBlockNode(Operand* operand, Operand*) {
  RequireListening(operand, "recvblock");
  static uint8_t chunk[kTdpChunkSize];
  for (;;) {
    int32_t socket = 0;
    int32_t length = 0;
    if (TdpReadChunk(ClientDataQueue, &socket, &length, chunk) == 0) {
      ForgetTerminalLine(socket);
      return ResultTuple(socket, MakeString(""), 0);
    }
    TerminalLine& entry = TerminalLineOf(socket);
    // Besides adding nothing, an empty chunk would let front() and back() below run on an empty
    // line.
    if (length == 0) continue;
    // Only a backspace arriving alone edits the line; one inside a longer chunk is stored as text.
    if (length == 1 && chunk[0] == kBackspace && entry.has_buffer) {
      if (!entry.line.empty()) {
        entry.line.pop_back();
        // Steps back, overwrites the character with a space and steps back again. Nothing is sent
        // for an empty line, so a prompt before it stays intact.
        TdpServerSend(socket, "\b \b", 3);
      }
      continue;
    }
    entry.has_buffer = true;
    entry.line.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(length));
    // The first byte decides for the whole chunk: "ab\r" is echoed complete, a carriage return
    // arriving alone is not.
    if (chunk[0] >= 32 && chunk[0] <= 122) TdpServerSend(socket, chunk, length);
    const auto first = static_cast<uint8_t>(entry.line.front());
    // A line whose first byte is a control character is returned at once, so a key that sends an
    // escape sequence needs no carriage return.
    if (static_cast<uint8_t>(entry.line.back()) == kCarriageReturn || first < 32) {
      RV line = MakeStringN(entry.line.data(), static_cast<int32_t>(entry.line.size()));
      entry.line.clear();
      return ResultTuple(socket, line, 1);
    }
  }
}

RV OkToRecvNode(Operand* operand, Operand*) {
  RequireListening(operand, "oktorecv");
  return MakeInteger(TdpClientDataWaiting() ? 1 : 0);
}

// Wrong argument types stop the script, but a failed transfer comes back as an error text; an
// empty string means success.
RV SendNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  if (args->type != TUPLE_RV || AsTuple(args)->order != 2)
    ExecError("%s line %d, send requires tuple of order 2", operand->file, operand->line);
  RV data = ItemValue(args, 1);
  if (data->type != STRING_RV && data->type != BYTE_RV)
    ExecError("%s line %d, send requires tuple of form (ref_rv, string_rv)", operand->file, operand->line);
  RV connection = ItemValue(args, 0);
  if (connection->type != REF_RV && connection->type != SSL_RV)
    ExecError("%s line %d, send requires ref or ssl 1st arg", operand->file, operand->line);
  const bool isString = data->type == STRING_RV;
  const void* bytes = isString ? static_cast<const void*>(StringText(data)) : AsByte(data)->data;
  const int32_t length = isString ? StringLength(data) : AsByte(data)->length;
  Pop();
  if (connection->type == SSL_RV) {
    const int32_t result = length > 0 ? TlsWrite(connection, bytes, length).result : 0;
    if (result > 0) return MakeString("");
    char text[512];
    std::snprintf(text, sizeof text, "%s line %d, send (ssl) error %d", operand->file, operand->line, result);
    return MakeString(text);
  }
  const int32_t socket = IntegerOf(connection);
  if (length == 0) return MakeString("");
  // Numbers are descriptors here: one the script no longer owns may by now be a socket of
  // the program's own (the display, the desktop), which no script may write into.
  if (!TdpOwnsSocket(socket)) return MakeString(ErrorName(kNotSocket));
  const int32_t error = TdpServerSend(socket, bytes, length);
  return MakeString(error == 0 ? "" : ErrorName(error));
}

RV EtrRecvNode(Operand* operand, Operand*) {
  RequireListening(operand, "etrrecv");
  int32_t socket = 0;
  int32_t length = 0;
  // The block belongs to this function and is released on each path, before ExecError too, because
  // that call does not come back.
  uint8_t* message = TdpReadMessage(&socket, &length);
  if (socket == 0) {
    if (message != nullptr) Deallocate(message);
    ExecError("ETRRecv socket = 0");
  }
  if (message == nullptr) return ResultTuple(socket, MakeTuple(), 0);
  // A message starts with its own total length, these four bytes included: a 20-byte message must
  // begin with 20.
  if (GetU32(message) != static_cast<uint32_t>(length)) {
    Deallocate(message);
    ExecError("ETRRecv received an incomplete packet from socket %d", socket);
  }
  RV tuple = TupleFromETR(message, length);
  Deallocate(message);
  return ResultTuple(socket, tuple, 1);
}
