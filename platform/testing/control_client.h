// The test side of a process's control socket (see platform/window/control_server.h).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::testing {

struct ControlReply {
  bool ok = false;
  std::string value;               // after "ok " or "error "
  std::vector<std::string> lines;  // the data lines before it
};

class ControlClient {
 public:
  // Connects to the control socket of process `pid` in the desktop folder.
  explicit ControlClient(pid_t pid);
  ~ControlClient();
  ControlClient(const ControlClient&) = delete;
  ControlClient& operator=(const ControlClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  ControlReply Request(const std::string& line);

 private:
  int fd_ = -1;
  std::string pending_;
};

}  // namespace platform::testing
