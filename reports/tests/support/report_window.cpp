// The test kit's hold on a running report program.
#include "reports/tests/support/report_window.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

// With the 50 ms pause, 1200 tries give a starting report about a minute to show its window, and
// the 600 tries below give a title or box about 30 seconds.
constexpr int kWindowTries = 1200;
constexpr int kWaitTries = 600;
constexpr auto kPause = std::chrono::milliseconds(50);
constexpr int kCommandMessage = 273;

}  // namespace

// Splits without dropping anything: "a\t\tb" gives three fields with an empty middle one, and an
// empty line gives one empty field. Callers therefore check the size before they index.
std::vector<std::string> TabFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// The process may not serve its socket yet, so each try makes a new client until one is connected.
// After the last try hwnd_ stays empty and found() is false. The other methods use control_
// unchecked, relying on the client made here.
ReportWindow::ReportWindow(pid_t pid) {
  for (int attempt = 0; attempt < kWindowTries && hwnd_.empty(); ++attempt) {
    if (!control_ || !control_->connected()) control_ = std::make_unique<platform::testing::ControlClient>(pid);
    if (control_->connected()) {
      for (const std::string& line : control_->Request("windows").lines) {
        std::vector<std::string> fields = TabFields(line);
        // The window is ready once its creation named the report.
        if (fields.size() > 3 && fields[2] == "DWIN" && fields[3].rfind("TARVO Report", 0) == 0) hwnd_ = fields[0];
      }
    }
    if (hwnd_.empty()) std::this_thread::sleep_for(kPause);
  }
}

std::string ReportWindow::Title() { return TitleIn(control_->Request("windows")); }

std::string ReportWindow::TitleIn(const platform::testing::ControlReply& windows) const {
  for (const std::string& line : windows.lines) {
    std::vector<std::string> fields = TabFields(line);
    if (fields.size() > 3 && fields[0] == hwnd_) return fields[3];
  }
  return "";
}

// The idle request goes out only when the timer request succeeded.
bool ReportWindow::Tick() { return Request("timer", "109").ok && control_->Request("idle").ok; }

// Builds for example "timer HWND 109"; an empty rest leaves no trailing blank.
platform::testing::ControlReply ReportWindow::Request(const std::string& command, const std::string& rest) {
  return control_->Request(command + " " + hwnd_ + (rest.empty() ? "" : " " + rest));
}

// A caller has to test the result for `part`, as running out of tries and the report's end also
// return a title, possibly an empty one.
std::string ReportWindow::WaitForTitle(const std::string& part) {
  std::string title;
  for (int attempt = 0; attempt < kWaitTries; ++attempt) {
    const platform::testing::ControlReply windows = control_->Request("windows");
    if (!windows.ok) break;  // the report has ended
    title = TitleIn(windows);
    if (title.find(part) != std::string::npos) break;
    std::this_thread::sleep_for(kPause);
  }
  return title;
}

// An empty caption matches the first line that has at least two fields, because every string
// starts with the empty one.
std::vector<std::string> ReportWindow::WaitForBox(const std::string& caption) {
  for (int attempt = 0; attempt < kWaitTries; ++attempt) {
    for (const std::string& line : Ask("boxes").lines) {
      std::vector<std::string> fields = TabFields(line);
      if (fields.size() > 1 && fields[1].rfind(caption, 0) == 0) return fields;
    }
    std::this_thread::sleep_for(kPause);
  }
  return {};
}

platform::testing::ControlReply ReportWindow::Ask(const std::string& line) { return control_->Request(line); }

// Posting only queues the message, so the idle request follows to wait for its handling. When the
// post fails, idle is not asked.
bool ReportWindow::Command(int command) {
  return Request("post", std::to_string(kCommandMessage) + " " + std::to_string(command) + " 0").ok &&
         Ask("idle").ok;
}
