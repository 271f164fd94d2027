// Finding a zov run's main window through its control socket, and waiting for the run.
#include "zov/main/tests/run_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

using platform::testing::ControlClient;
using platform::testing::ControlReply;
using platform::testing::TestProcess;

bool PastDeadline(std::chrono::steady_clock::time_point start) {
  return std::chrono::steady_clock::now() - start > kPatience;
}

void Pause() { usleep(10000); }

bool StillRunning(pid_t pid) {
  siginfo_t info{};
  // With WNOHANG, a child that has not ended leaves si_pid at 0, which is why info starts zeroed.
  // WNOWAIT keeps an ended child waitable, so this can be asked repeatedly before
  // TestProcess::Wait takes the status. A failing waitid, as for a pid that is no child, counts as
  // not running.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

int WaitForExit(TestProcess& run) {
  auto start = std::chrono::steady_clock::now();
  while (StillRunning(run.pid()) && !PastDeadline(start)) Pause();
  // Asked again instead of testing the deadline, so a run that ends just as the patience runs out
  // is not reported as a failure.
  if (StillRunning(run.pid())) {
    ADD_FAILURE() << "the run did not end";
    run.Kill();
  }
  return run.Wait();
}

std::string Zov() { return std::string(std::getenv("TARVO_BIN")) + "/zov"; }

bool OpenGate(const std::string& gate) {
  auto start = std::chrono::steady_clock::now();
  while (!PastDeadline(start)) {
    // While the FIFO has no reader, a non-blocking open for writing fails with ENXIO, so the loop
    // tries again until the script reaches its gate; a blocking open would ignore the deadline.
    // Another error, such as ENOENT for a missing FIFO, gives up at once.
    int fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    if (errno != ENXIO) return false;
    Pause();
  }
  return false;
}

RunWindow FindMainWindow(pid_t pid) {
  RunWindow found;
  auto start = std::chrono::steady_clock::now();
  while (!PastDeadline(start) && StillRunning(pid)) {
    if (!found.control || !found.control->connected()) found.control = std::make_unique<ControlClient>(pid);
    if (found.control->connected()) {
      ControlReply windows = found.control->Request("windows");
      for (const std::string& line : windows.lines) {
        // hwnd, parent, class, title, visible
        std::vector<std::string> fields;
        for (size_t from = 0;;) {
          size_t tab = line.find('\t', from);
          fields.push_back(line.substr(from, tab - from));
          if (tab == std::string::npos) break;
          from = tab + 1;
        }
        if (fields.size() == 5 && fields[3].rfind("Zov Execution", 0) == 0) {
          found.hwnd = fields[0];
          found.title = fields[3];
          found.visible = fields[4] == "1";
          return found;
        }
      }
    }
    Pause();
  }
  // Reached on timeout or once the process has ended: hwnd is empty and control may be null, so
  // callers must check hwnd before they send a request.
  return found;
}

ControlReply WaitForDisplayList(RunWindow& window, size_t lines) {
  ControlReply list;
  auto start = std::chrono::steady_clock::now();
  while (!PastDeadline(start)) {
    list = window.control->Request("displaylist " + window.hwnd);
    if (!list.ok || list.lines.size() >= lines) break;
    Pause();
  }
  return list;
}

RunWindow WaitUntilCompleted(pid_t pid) {
  auto start = std::chrono::steady_clock::now();
  RunWindow window = FindMainWindow(pid);
  // The title is a snapshot, so each round looks the window up again over a new connection. An
  // empty hwnd, as after the process has ended, stops the wait early.
  while (!PastDeadline(start) && !window.hwnd.empty() && window.title.find(" Completed at ") == std::string::npos) {
    Pause();
    window = FindMainWindow(pid);
  }
  return window;
}

RunWindow Started(TestProcess& run, size_t lines) {
  RunWindow window = FindMainWindow(run.pid());
  EXPECT_FALSE(window.hwnd.empty()) << run.ErrorText();
  if (window.hwnd.empty()) return window;
  EXPECT_GE(WaitForDisplayList(window, lines).lines.size(), lines);
  Ask(window, "idle");
  return window;
}

ControlReply Ask(RunWindow& window, const std::string& request) {
  ControlReply reply = window.control->Request(request);
  EXPECT_TRUE(reply.ok) << request << ": " << reply.value;
  window.control->Request("idle");
  return reply;
}

platform::Bitmap SavedPicture(RunWindow& window, const std::string& png) {
  Ask(window, "png " + window.hwnd + " " + png);
  return platform::Bitmap::Load(png);
}

bool SamePixels(const platform::Bitmap& a, const platform::Bitmap& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int32_t y = 0; y < a.height(); ++y)
    for (int32_t x = 0; x < a.width(); ++x)
      if (a.PixelAt(x, y) != b.PixelAt(x, y)) return false;
  return true;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t from = 0;;) {
    size_t tab = line.find('\t', from);
    // For the last field tab is npos, and substr cuts the huge count at the line's end: "a\tb"
    // gives "a" from 0, then "b" from 2.
    fields.push_back(line.substr(from, tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

std::string Result(TestProcess& run, const std::string& start) {
  // An empty line ends the search only once the process has ended; before that it is skipped like
  // other lines without `start`. With start "(1", the line "ab(1, 2)\r" gives "(1, 2)".
  for (auto begin = std::chrono::steady_clock::now(); !PastDeadline(begin);) {
    std::string line = run.ReadLine();
    if (line.empty() && !StillRunning(run.pid())) break;
    size_t at = line.find(start);
    if (at == std::string::npos) continue;
    line = line.substr(at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  return "";
}
