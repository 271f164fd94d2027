// Viewer reply lines through the process-wide receive buffer: bytes a receive brought in
// beyond one line wait there for the next line.
#include "zov/builtins/viewer_replies.h"

#include "platform/sockets/socket.h"
#include "zov/core/execerror.h"

namespace {

constexpr int32_t kReceiveBufferSize = 128;

char receive_buffer[kReceiveBufferSize];
int32_t buffered = 0;
int32_t taken = 0;

char NextByte(int32_t socket) {
  if (taken == buffered) {
    // A closed connection would otherwise read nothing for ever.
    int32_t got = platform::ReceiveSocket(socket, receive_buffer, kReceiveBufferSize);
    if (got <= 0) ExecError("socket receive error");
    buffered = got;
    taken = 0;
  }
  return receive_buffer[taken++];
}

}  // namespace

std::string ReadViewerLine(int32_t socket) {
  std::string line;
  for (char c = NextByte(socket); c != '\n'; c = NextByte(socket)) line += c;
  return line;
}
