// Running the probe report program and its stand-in viewer.
#include "reports/runtime/tests/probe_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "reports/runtime/tests/loopback.h"


// Small helpers for end-to-end tests: they build the probe's path from TARVO_BIN (the current
// folder when unset), pick and try loopback ports, split output into lines and ask whether a child
// has ended.
std::string ProbePath() {
  const char* bin = std::getenv("TARVO_BIN");
  return std::string(bin ? bin : ".") + "/Reports/probe";
}

uint16_t FreePort() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

std::vector<std::string> TranscriptLines(const std::string& transcript) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : transcript) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // Text after the last line feed counts as a line too: "a\r\n\nb" gives "a", "" and "b".
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool ConnectionRefused(uint16_t port) {
  int peer = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(port);
  bool refused = connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
  close(peer);
  return refused;
}

bool HasEnded(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the exit status for a later wait. With WNOHANG a running child also answers 0,
  // but si_pid stays 0.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}
