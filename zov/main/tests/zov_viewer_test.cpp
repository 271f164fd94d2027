// A viewer on loopback reads what a zov run prints into a client socket: the text, the ESC
// command lines of graphic values and layout builtins, the final "end" it answers, and the
// crash line of a run-time error.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "zov/main/tests/run_zov.h"

namespace {

// A TCP connection on loopback: the viewer's end, and the end the zov run inherits (not
// closed on exec, so the script can select it by its number).
struct Connection {
  int viewer = -1;
  int served = -1;
  Connection() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    viewer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A run that fails before it writes must fail the test, not hang it.
    timeval patience{60, 0};
    setsockopt(viewer, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    if (connect(viewer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) served = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ~Connection() {
    close(viewer);
    close(served);
  }
};

enum class Answer { kMessage, kClose };

bool CrashLineRead(const std::string& seen) {
  std::string::size_type crash = seen.find("\33zovcrash ");
  return crash != std::string::npos && seen.find('\n', crash) != std::string::npos;
}

// Reads until the run's ESC "end" line (or a crash line, or the connection's end), then
// answers it.
std::string ViewUntilEnd(int socket, Answer answer) {
  std::string seen;
  char buffer[4096];
  while (seen.find("\33end\n") == std::string::npos && !CrashLineRead(seen)) {
    ssize_t n = recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) return seen;
    seen.append(buffer, static_cast<size_t>(n));
  }
  if (answer == Answer::kMessage)
    send(socket, "end\n", 4, MSG_NOSIGNAL);
  else
    shutdown(socket, SHUT_RDWR);
  return seen;
}

struct ViewedRun {
  ZovRun run;
  std::string seen;
};

ViewedRun RunViewed(const std::string& script_after_select, Answer answer) {
  Connection connection;
  EXPECT_GE(connection.served, 0);
  ZovSandbox sandbox;
  std::string seen;
  std::thread viewer([&] { seen = ViewUntilEnd(connection.viewer, answer); });
  ZovRun run = sandbox.RunText("select " + std::to_string(connection.served) + "; " + script_after_select);
  viewer.join();
  return {run, seen};
}

TEST(Viewer, ReceivesTextAndCommandLinesAndItsEndAnswerFinishesTheRun) {
  ViewedRun viewed = RunViewed(
      "\"Hello\"; coord (100, 200); absco (-100, 50); rect (300, 400); line (10, -20); ellipse (5, 6);"
      " indent 240; justify (2, 8); leading 30; pen (1, 2, 3, 4); brush (255, 0, 0); textcolour (0, 0, 255);"
      " font (\"Arial\", 10, 0, (0, 128, 0)); fontangle 900; polygon ((1, 2), (3, 4), (5, 6)); \"bye\"",
      Answer::kMessage);
  EXPECT_EQ(viewed.run.exitCode, 0) << viewed.run.err;
  EXPECT_EQ(viewed.seen,
            "Hello\33relco 100 200\n"
            "\33coord -100 50\n"
            "\33rect 300 400\n"
            "\33line 10 -20\n"
            "\33ellipse 5 6\n"
            "\33indent 240\n"
            "\33align 2 8\n"
            "\33leading 30\n"
            "\33pen 197121 4\n"
            "\33brush 255 0\n"
            "\33tcolour 16711680\n"
            "\33font \"Arial\" 10.00 0.00 0 128 0\n"
            "\33fontangle 900\n"
            "\33polygon 3 1\n"
            "bye\r\n\33end\n");
  EXPECT_EQ(viewed.run.out, "");
}

// Each drawing word as the viewer reads it, and the output position that remote output
// keeps without drawing (the run's own "\r\n" and "end" follow every row).
TEST(Viewer, GraphicValuesAndLayoutBuiltinsWriteTheirCommandLinesByteForByte) {
  struct Row {
    const char* script;
    const char* seen;
  } rows[] = {
      {"coord (100, 200)", "\33relco 100 200\n"},
      {"coord (10.0, 5.0)", "\33relco 472 236\n"},  // millimetres
      {"absco (-100, 50); curX (); \" \"; curY ()", "\33coord -100 50\n-100 50"},
      {"rect (300, 400)", "\33rect 300 400\n"},
      {"ellipse (5.0, 6.0)", "\33ellipse 236 283\n"},
      {"absco (7, 9); line (10, -20); curX (); \" \"; curY ()", "\33coord 7 9\n\33line 10 -20\n7 9"},
      {"polygon ((1, 2), (3, 4), (5, 6))", "\33polygon 3 1\n"},
      {"polygon ()", "\33polygon 0 0\n"},
      {"bitmap (\"logo.bmp\", 100, 50)", "\33bitmap logo.bmp 100 50\n"},
      {"pen (1, 2, 3, 4)", "\33pen 197121 4\n"},
      {"pen (255, 255, 255, 0, 2)", "\33pen 16777215 0\n"},
      {"brush (255, 0, 0)", "\33brush 255 0\n"},
      {"brush ()", "\33brush 0 1\n"},
      {"textcolour (0, 0, 255); font (\"Arial\", 9)", "\33tcolour 16711680\n\33font \"Arial\" 9.00 0.00 0 0 255\n"},
      {"font (\"Courier New Bold\", 8.5, 2.25, (1, 2, 3))", "\33font \"Courier New Bold\" 8.50 2.25 1 2 3\n"},
      {"fontangle 900", "\33fontangle 900\n"},
      {"indent 240; coord (100, 0); \"x\"; char 13; char 10; curX ()", "\33indent 240\n\33relco 100 0\nx\r\n240"},
      {"justify (1, 4)", "\33align 1 4\n"},
      {"leading 30; yline 200; absco (0, 0); \"a\"; char 10; curY ()", "\33leading 30\n\33coord 0 0\na\n230"},
      {"page (14025, 9900); getpage ()", "\33page 14025 9900\n(14025, 9900)"},
      {"printaspect (10, 19)", "\33printaspect 10 19\n"},
      {"roundrect (100, 50)", ""},  // drawn in the window only: no word of its own
      // The viewer has no word for greying an item: disable writes the enable line.
      {"(let m = menu (\"&File_&Go\", 7) in (enable m; disable m))", "\33menu &File_&Go 7\n\33enable 7\n\33enable 7\n"},
  };
  for (const Row& row : rows) {
    ViewedRun viewed = RunViewed(row.script, Answer::kMessage);
    EXPECT_EQ(viewed.run.exitCode, 0) << row.script << "\n" << viewed.run.err;
    EXPECT_EQ(viewed.seen, std::string(row.seen) + "\r\n\33end\n") << row.script;
  }
}

TEST(Viewer, ClosingInsteadOfAnsweringEndsTheRunNormally) {
  ViewedRun viewed = RunViewed("\"closing\"", Answer::kClose);
  EXPECT_EQ(viewed.run.exitCode, 0) << viewed.run.err;
  EXPECT_EQ(viewed.seen, "closing\r\n\33end\n");
}

TEST(Viewer, ARunTimeErrorSendsOneCrashLineAndExitsWithMinusOne) {
  ViewedRun viewed = RunViewed("\"partial\"; (let t = (1, 2) in t \"x\")", Answer::kClose);
  EXPECT_EQ(viewed.run.exitCode, 255) << viewed.run.err;
  std::string::size_type crash = viewed.seen.find("\33zovcrash \"");
  ASSERT_NE(crash, std::string::npos) << viewed.seen;
  EXPECT_EQ(viewed.seen.substr(0, crash), "partial");
  std::string line = viewed.seen.substr(crash);
  EXPECT_NE(line.find(" line 1, Tuple applied to \"string    \"\" \"Zov Execution-time Error "), std::string::npos)
      << line;
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\33', 1), std::string::npos);
}

}  // namespace
