// Running the probe report program and its stand-in viewer.
#include "reports/runtime/tests/probe_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "reports/runtime/tests/loopback.h"

namespace {

constexpr int kWindowTries = 1200;

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace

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
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

ReportWindow::ReportWindow(pid_t pid) {
  for (int attempt = 0; attempt < kWindowTries && hwnd_.empty(); ++attempt) {
    if (!control_ || !control_->connected()) control_ = std::make_unique<platform::testing::ControlClient>(pid);
    if (control_->connected()) {
      for (const std::string& line : control_->Request("windows").lines) {
        std::vector<std::string> fields = Fields(line);
        // The window is ready once its creation named the report.
        if (fields.size() > 3 && fields[2] == "DWIN" && fields[3].rfind("TARVO Report", 0) == 0) hwnd_ = fields[0];
      }
    }
    if (hwnd_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string ReportWindow::Title() {
  for (const std::string& line : control_->Request("windows").lines) {
    std::vector<std::string> fields = Fields(line);
    if (fields.size() > 3 && fields[0] == hwnd_) return fields[3];
  }
  return "";
}

bool ReportWindow::Tick() { return Request("timer", "109").ok && control_->Request("idle").ok; }

platform::testing::ControlReply ReportWindow::Request(const std::string& command, const std::string& rest) {
  return control_->Request(command + " " + hwnd_ + (rest.empty() ? "" : " " + rest));
}
