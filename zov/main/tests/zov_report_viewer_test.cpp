// A viewer that listens on loopback and a zov run that reports to it (serverreport): the
// viewer reads the text and command lines, including field lines, answers each wmcommand
// with a command and field texts, and answers the final end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>

#include "zov/main/tests/run_zov.h"

namespace {

class ReportViewer {
 public:
  ReportViewer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 1) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~ReportViewer() { close(listener_); }
  int port() const { return port_; }
  void RunEnded() { run_ended_ = true; }

  // Takes the run's connection and reads it to its end line, sending the next answer after
  // each wmcommand line. Answers what it read.
  // With close_on_command the viewer closes the connection at the first wmcommand instead.
  std::string View(std::deque<std::string> answers, bool close_on_command = false) {
    pollfd waiting{listener_, POLLIN, 0};
    // A run that ends without connecting must fail the test, not hang it.
    while (poll(&waiting, 1, 100) != 1)
      if (run_ended_) return "no connection";
    int run = accept(listener_, nullptr, nullptr);
    timeval patience{60, 0};
    setsockopt(run, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string seen;
    size_t asked = 0;
    char buffer[4096];
    while (seen.find("\33end\n") == std::string::npos) {
      ssize_t n = recv(run, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      seen.append(buffer, static_cast<size_t>(n));
      if (close_on_command && seen.find("\33wmcommand\n") != std::string::npos) break;
      for (size_t at; (at = seen.find("\33wmcommand\n", asked)) != std::string::npos; asked = at + 1) {
        std::string answer = answers.empty() ? "EOT\n" : answers.front();
        if (!answers.empty()) answers.pop_front();
        send(run, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
    }
    if (seen.find("\33end\n") != std::string::npos) send(run, "ok", 2, MSG_NOSIGNAL);
    close(run);
    return seen;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> run_ended_{false};
};

struct ViewedRun {
  ZovRun run;
  std::string seen;
};

ViewedRun RunReporting(const std::string& script_after_connect, const std::deque<std::string>& answers = {}) {
  ReportViewer viewer;
  EXPECT_NE(viewer.port(), 0);
  std::string seen;
  std::thread viewing([&] { seen = viewer.View(answers); });
  ZovSandbox sandbox;
  ZovRun run = sandbox.RunText("serverreport (\"127.0.0.1\", \"" + std::to_string(viewer.port()) + "\"); " +
                               script_after_connect);
  viewer.RunEnded();
  viewing.join();
  return {run, seen};
}

// The default font size, 8.0, as the low and high halves of its IEEE double.
constexpr const char* kFontSizeHalves = "0 1075838976";

}  // namespace

TEST(ReportViewer, ReceivesTextCoordinatesAndFieldLinesAndItsEndAnswerFinishesTheRun) {
  ViewedRun viewed = RunReporting(
      "\"Hello\"; absco (100, 200); (let name = \"Al\" and price = 2.5 in (field (\"Name\", name, 1000, 500, 2000, "
      "1); field (\"Price\", price, 1000, 800, 900, 2, 5)))");
  EXPECT_EQ(viewed.run.exitCode, 0) << viewed.run.err;
  EXPECT_EQ(viewed.seen, std::string("Hello\33coord 100 200\n") +
                             "\33field \"Name\" \"Al\" 1000 500 2000 1 \"Courier New\" " + kFontSizeHalves + " 1\n" +
                             "\33field \"Price\" \"  2.50\" 1000 800 900 2 \"Courier New\" " + kFontSizeHalves +
                             " 2\n\r\n\33end\n");
}

TEST(ReportViewer, AWmcommandAnswerSetsTheNamedFieldsVariableAndGivesTheCommand) {
  const std::string script =
      "\"Hello\"; absco (100, 200); (let name = \"Al\" in (field (\"Name\", name, 1000, 500, 2000, 1); wmcommand nil; "
      "name))";
  const std::string shown = std::string("Hello\33coord 100 200\n") +
                            "\33field \"Name\" \"Al\" 1000 500 2000 1 \"Courier New\" " + kFontSizeHalves +
                            " 1\n\33wmcommand\n";
  struct Case {
    const char* answer;
    const char* printed;  // the command, then the variable
  } cases[] = {
      {"7\n1 Bob\n99 x\nEOT\n", "7Bob"},  // 99 names no field sent: ignored
      {"EOT\n", "0Al"},                  // no command chosen, no field changed
      {"12\nEOT\n", "12Al"},
      {"3\nnot a field\n1 Bo Smith\nEOT\n", "3Bo"},
  };
  for (const Case& c : cases) {
    ViewedRun viewed = RunReporting(script, {c.answer});
    EXPECT_EQ(viewed.run.exitCode, 0) << c.answer << viewed.run.err;
    EXPECT_EQ(viewed.seen, shown + c.printed + "\r\n\33end\n") << c.answer;
  }
}

TEST(ReportViewer, AViewerThatClosesInsteadOfAnsweringIsAReceiveError) {
  ReportViewer viewer;
  std::thread viewing([&] { viewer.View({}, true); });
  ZovSandbox sandbox;
  ZovRun run = sandbox.RunText("serverreport (\"127.0.0.1\", \"" + std::to_string(viewer.port()) + "\"); wmcommand nil");
  viewer.RunEnded();
  viewing.join();
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(sandbox.ErrorLog().find("socket receive error"), std::string::npos) << sandbox.ErrorLog();
}

TEST(ReportViewer, OperandErrorsOfFieldAndServerReport) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"field (\"a\", 1, 2, 3, 4)", "field require (title, l_value, x, y, w, j [, c])"},
      {"field (1.5, 1, 2, 3, 4, 5)", "field requires string_rv"},
      {"serverreport \"localhost\"", "serverreport requires tuple of order 2"},
      {"serverreport (\"localhost\", 2001)", "serverreport requires tuple of form (string_rv, string_rv)"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}
