// The serial port builtins in scripts run by the zov program, the port a pseudo-terminal
// whose near end the test holds as the device on the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "zov/main/tests/run_zov.h"

namespace {

struct Device {
  int near = -1;
  std::string far;  // what the port table names as COM1
  Device() {
    near = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(near);
    unlockpt(near);
    far = ptsname(near);
  }
  ~Device() { close(near); }
  // One read of what the port wrote, waiting up to five seconds for it.
  std::string ReadOnce() const {
    pollfd wait{near, POLLIN, 0};
    if (poll(&wait, 1, 5000) <= 0) return "";
    char bytes[4096];
    ssize_t got = read(near, bytes, sizeof bytes);
    return got > 0 ? std::string(bytes, static_cast<size_t>(got)) : "";
  }
  void Write(const std::string& bytes) const { ASSERT_EQ(write(near, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

// Opens COM1, tells the device it is ready with "R", waits (five seconds at most) until
// `count` bytes have come in, then runs `body`. The open prints its 1.
std::string AfterBytesCame(int count, const std::string& body) {
  return "let tries = 0 in valof (rs232c (\"COM1\", 9600, \"N\"); serialout \"R\"; serialflush (); "
         "while serialtraffic () < " + std::to_string(count) +
         " & tries < 500 do (sleep 10; tries := tries + 1); res " + body + ")";
}

class SerialRun : public ::testing::Test {
 protected:
  // Runs the script while the device, once the script is ready, sends `sent`.
  ZovRun RunWithDevice(const std::string& script, const std::string& sent) {
    ZovRun run;
    std::thread script_run([&] { run = sandbox_.RunText(script, {{"TARVO_SERIAL_PORTS", "COM1=" + device_.far}}); });
    if (!sent.empty()) {
      EXPECT_EQ(device_.ReadOnce(), "R");
      device_.Write(sent);
    }
    script_run.join();
    EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.err << sandbox_.ErrorLog();
    return run;
  }
  Device device_;
  ZovSandbox sandbox_;
};

TEST_F(SerialRun, AReadTakesOneLineThenWhatIsLeft) {
  ZovRun run = RunWithDevice(
      AfterBytesCame(6, "(seriallines (), serialin (), seriallines (), serialtraffic (), serialin (), serialin ())"),
      "\x01\x02\r\n\x03\x04");
  EXPECT_EQ(run.out, "1(1, \x01\x02\r\n, 0, 2, \x03\x04, )\r\n");
}

TEST_F(SerialRun, ALongRunWithoutLineFeedIsTakenAtMost1024AtATime) {
  ZovRun run = RunWithDevice(
      AfterBytesCame(3000, "(length (serialin ()), serialtraffic (), length (serialin ()), length (serialin ()), "
                           "length (serialin ()), serialtraffic ())"),
      std::string(3000, 'x'));
  EXPECT_EQ(run.out, "1(1024, 1976, 1024, 952, 0, 0)\r\n");
}

TEST_F(SerialRun, WrittenTextLeavesInOneWriteAtTheFlush) {
  RunWithDevice("valof (rs232c (\"COM1\", 9600, \"N\"); serialout \"AT\"; sleep 200; serialflush (); res 0)", "");
  EXPECT_EQ(device_.ReadOnce(), "AT");
}

TEST_F(SerialRun, BeforeAnyOpenNothingWaits) {
  ZovRun run = RunWithDevice("(serialin (), serialtraffic (), seriallines (), closecomms (), serialflush ())", "");
  EXPECT_EQ(run.out, "(, 0, 0, , )\r\n");
}

TEST_F(SerialRun, APortThatCannotBeOpenedAnswersZero) {
  ZovRun run = RunWithDevice("rs232c (\"COM7\", 9600, \"N\")", "");
  EXPECT_EQ(run.out, "0\r\n");
}

TEST(SerialRunErrors, WrongOperandsEndTheRun) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"rs232c (\"COM1\", 9600)", "rs232c requires tuple of order 3"},
      {"rs232c \"COM1\"", "rs232c requires tuple of order 3"},
      {"rs232c (\"COM1\", \"9600\", \"N\")", "rs232c expects tuple of format (string, ref, string)"},
      {"rs232c (1, 9600, \"N\")", "rs232c expects tuple of format (string, ref, string)"},
      {"serialout 65", "serialout requires string"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
