// Line requests over the control socket.
#include "platform/testing/control_client.h"

#include "platform/desktop/locked_file.h"
#include "platform/desktop/process_presence.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace platform::testing {

// On failure the object stays usable but unconnected: fd_ remains -1 and Request answers "not
// connected".
ControlClient::ControlClient(pid_t pid) {
  std::string path = DesktopPath(ControlSocketName(static_cast<uint32_t>(pid)));
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The path must fit with its closing zero byte, which the copy below includes through the + 1.
  if (path.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    fd_ = fd;
  } else if (fd >= 0) {
    close(fd);
  }
}

ControlClient::~ControlClient() {
  if (fd_ >= 0) close(fd_);
}

// Sends one line and collects data lines until a line starting with ok or error ends the reply.
// "ok 12" gives ok and the value "12"; a bare "ok" gives an empty value.
ControlReply ControlClient::Request(const std::string& line) {
  ControlReply reply;
  std::string text = line + "\n";
  if (fd_ < 0 || send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
    reply.value = "not connected";
    return reply;
  }
  for (;;) {
    size_t newline;
    // One recv may bring several lines or part of one, so complete lines are cut off first and the
    // remainder waits in pending_, even across requests.
    while ((newline = pending_.find('\n')) != std::string::npos) {
      std::string got = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      if (got == "ok" || got.rfind("ok ", 0) == 0) {
        reply.ok = true;
        reply.value = got.size() > 3 ? got.substr(3) : "";
        return reply;
      }
      if (got.rfind("error", 0) == 0) {
        reply.value = got.size() > 6 ? got.substr(6) : "";
        return reply;
      }
      reply.lines.push_back(got);
    }
    char buffer[4096];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      reply.value = "connection closed";
      return reply;
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace platform::testing
