// Running the probe report program and its stand-in viewer in end-to-end tests.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"

// The probe report program as the build puts it.
std::string ProbePath();
// A loopback port nobody listens on (at the moment of asking).
uint16_t FreePort();
// The lines of a transcript split at line feeds, carriage returns dropped.
std::vector<std::string> TranscriptLines(const std::string& transcript);
// True when a connection to the loopback port is refused.
bool ConnectionRefused(uint16_t port);
// Whether the process has ended (it is not reaped).
bool HasEnded(pid_t pid);

// The test kit's hold on a running report: its control socket and its window.
class ReportWindow {
 public:
  // Waits until the process serves its control socket and its "DWIN" window is made.
  explicit ReportWindow(pid_t pid);
  bool found() const { return !hwnd_.empty(); }
  const std::string& hwnd() const { return hwnd_; }
  std::string Title();
  // Fires the title timer (109) and waits until the window has handled it: false when the
  // window has no such timer.
  bool Tick();
  // One request with the window's handle after the command word: "key HWND 112".
  platform::testing::ControlReply Request(const std::string& command, const std::string& rest = "");

 private:
  std::unique_ptr<platform::testing::ControlClient> control_;
  std::string hwnd_;
};
