// The test kit's hold on a running report program: its control socket and its window.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/control_client.h"

// The test kit's hold on a running report: its control socket and its window.
class ReportWindow {
 public:
  // Waits until the process serves its control socket and its "DWIN" window is made.
  explicit ReportWindow(pid_t pid);
  bool found() const { return !hwnd_.empty(); }
  const std::string& hwnd() const { return hwnd_; }
  std::string Title();
  // The title once it holds `part` (waiting up to 30 seconds, or until the report ends);
  // the last title seen otherwise.
  std::string WaitForTitle(const std::string& part);
  // The fields of the first open box or dialog whose caption starts with `caption`: handle,
  // caption, text, buttons; empty when none came within 30 seconds.
  std::vector<std::string> WaitForBox(const std::string& caption = "");
  // Fires the title timer (109) and waits until the window has handled it: false when the
  // window has no such timer.
  bool Tick();
  // One request with the window's handle after the command word: "key HWND 112".
  platform::testing::ControlReply Request(const std::string& command, const std::string& rest = "");
  // A request as it stands ("windows", "answer 12 ok").
  platform::testing::ControlReply Ask(const std::string& line);
  // Posts a menu command to the window and waits until it has been handled.
  bool Command(int command);

 private:
  std::string TitleIn(const platform::testing::ControlReply& windows) const;
  std::unique_ptr<platform::testing::ControlClient> control_;
  std::string hwnd_;
};

// The tab-separated fields of a line of the test kit.
std::vector<std::string> TabFields(const std::string& line);
