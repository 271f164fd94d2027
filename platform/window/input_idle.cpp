// Asking another process's control socket whether its window threads are idle.
#include "platform/window/input_idle.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/desktop/locked_file.h"
#include "platform/desktop/process_presence.h"
#include "platform/threads/waitable.h"

namespace platform {
namespace {

// Polls another process over its Unix control socket until it reports idle, ends, or the time runs
// out. WaitForInputIdle opens a new connection for each try and closes it after one question.
constexpr uint32_t kRetryMs = 10;
// One "idle" request waits at most this long, so an ended child is noticed.
constexpr int32_t kRequestMs = 1000;

int ConnectControlSocket(int32_t pid) {
  std::string path = DesktopPath(ControlSocketName(static_cast<uint32_t>(pid)));
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The path must fit with its terminating zero; a longer one is refused, not cut.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// The first reply line to an "idle" request: true for "ok".
bool AskIdle(int fd, int32_t waitMs) {
  std::string request = "idle " + std::to_string(waitMs) + "\n";
  // MSG_NOSIGNAL turns a closed peer into an ordinary failure instead of a SIGPIPE that could end
  // this process.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
  std::string reply;
  char byte;
  while (reply.size() < 256 && recv(fd, &byte, 1, 0) == 1 && byte != '\n') reply += byte;
  // Accepts "ok" alone or followed by a space and more text, but not a word that merely begins
  // with it.
  return reply == "ok" || reply.rfind("ok ", 0) == 0;
}

}  // namespace

bool WaitForInputIdle(int32_t pid, int32_t timeoutMs, const std::function<bool()>& ended) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Checked first in each round, so an ended process is reported without setting the timeout
    // error.
    if (ended()) return false;
    int32_t waitMs = kRequestMs;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        SetLastError(kWaitTimeout);
        return false;
      }
      // The last request is shortened to the time left: a limit of 2500 ms gives waits of up to
      // 1000, 1000 and about 500.
      if (left.count() < waitMs) waitMs = static_cast<int32_t>(left.count());
    }
    int fd = ConnectControlSocket(pid);
    if (fd >= 0) {
      bool idle = AskIdle(fd, waitMs);
      close(fd);
      if (idle) return true;
    } else {
      // The process may not have opened its socket yet, so the next try comes after a short pause.
      Sleep(kRetryMs);
    }
  }
}

}  // namespace platform
