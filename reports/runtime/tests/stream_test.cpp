// The output command stream end to end: the real probe report streams to the stand-in viewer
// on loopback, connecting to it or listening for it, and the transcript is checked byte by
// byte; the report's end and its countdowns are watched from outside.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "reports/runtime/tests/loopback.h"
#include "reports/runtime/tests/probe_run.h"

namespace {

using platform::testing::TestProcess;
using Clock = std::chrono::steady_clock;

// Set while the program loads, before a test starts any process; every test asserts it first.
const bool private_desktop = platform::testing::UsePrivateDesktop();

// The literals are split after \x1b where the command begins with f or e, since these are hex
// digits and would become part of the escape.
const std::vector<std::string> kHelloTranscript = {
    "\x1bprintaspect 10 19", "Hello", "\x1b" "font \"Courier New\" 8", "\x1bprintaspect 0 0", "\x1b" "end"};

// The probe streaming to a listening stand-in viewer: the transcript, and the probe's exit
// code and how long after the transcript's end it came.
struct ConnectedRun {
  std::string transcript;
  int exitStatus;
  Clock::duration exitDelay;
};

// The sink starts first, because its port is the probe's argument; substr(5) drops "port ". The
// sink prints its record only after closing the connection, and the clock starts when the sink has
// ended, so exitDelay is how long the probe outlives its viewer.
ConnectedRun RunConnected(const std::string& body) {
  TestProcess sink("reportsink", {"listen"});
  std::string portLine = sink.ReadLine();
  EXPECT_EQ(portLine.rfind("port ", 0), 0u) << portLine;
  TestProcess probe(ProbePath(), {"127.0.0.1", portLine.substr(5)}, {"PROBE_BODY=" + body});
  std::string transcript = sink.ReadRest();
  EXPECT_EQ(sink.Wait(), 0) << "the viewer saw no end line";
  Clock::time_point ended = Clock::now();
  int status = probe.Wait();
  return ConnectedRun{transcript, status, Clock::now() - ended};
}

TEST(ReportStream, AConnectedReportStreamsItsLinesAndEndsWithinTwoSeconds) {
  ASSERT_TRUE(private_desktop);
  ConnectedRun run = RunConnected("hello");
  EXPECT_EQ(TranscriptLines(run.transcript), kHelloTranscript);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_LT(run.exitDelay, std::chrono::seconds(2));
}

TEST(ReportStream, AListeningReportStreamsTheSameToItsViewerAndEndsWhenTheViewerCloses) {
  ASSERT_TRUE(private_desktop);
  // Both host values make the report listen. The sink may start before it does, since it tries to
  // connect up to 400 times, 50 ms apart. Without PROBE_BODY the probe prints the hello report.
  for (const char* host : {"0.0.0.0", "NOPARAMS"}) {
    SCOPED_TRACE(host);
    std::string port = std::to_string(FreePort());
    TestProcess probe(ProbePath(), {host, port}, {"ServerReporting=1"});
    TestProcess sink("reportsink", {"connect", port});
    EXPECT_EQ(TranscriptLines(sink.ReadRest()), kHelloTranscript);
    EXPECT_EQ(sink.Wait(), 0);
    EXPECT_EQ(probe.Wait(), 0);
  }
}

TEST(ReportStream, EscapesFromReportTextBecomeBlanksAndOnlyTheEndLineIsACommand) {
  ASSERT_TRUE(private_desktop);
  ConnectedRun run = RunConnected("escape");
  // The report's text holds an escape before "end"; passed on as it is, it would look like the end
  // line and the sink would stop before B.
  EXPECT_EQ(TranscriptLines(run.transcript),
            (std::vector<std::string>{"\x1bprintaspect 10 19", "A end", "B", "\x1b" "end"}));
}

TEST(ReportStream, TwentyThousandBytesWithoutALineFeedArriveWholeAndInOrder) {
  ASSERT_TRUE(private_desktop);
  std::string letters;
  for (int i = 0; i < 20000; ++i) letters += static_cast<char>('a' + i % 26);
  ConnectedRun run = RunConnected("long");
  // The raw transcript is compared, so a line feed put in anywhere would show; the end command
  // follows the last letter directly. 20000 is 769 times 26 plus 6, so the letters stop at f.
  EXPECT_EQ(run.transcript, "\x1bprintaspect 10 19\n" + letters + "\x1b" "end\n");
}

TEST(ReportStream, WithoutServerReportingAListeningReportSendsNothing) {
  ASSERT_TRUE(private_desktop);
  uint16_t port = FreePort();
  TestProcess probe(ProbePath(), {"0.0.0.0", std::to_string(port)});
  int viewer = -1;
  sockaddr_in address = Loopback(port);
  for (int attempt = 0; attempt < 200 && viewer < 0; ++attempt) {
    viewer = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(viewer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(viewer);
      viewer = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_GE(viewer, 0);
  ASSERT_EQ(send(viewer, "v", 1, 0), 1);
  // The report runs to its end and waits for the viewer to leave.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  char byte;
  // -1 means that nothing has come while the connection is open: a byte would give 1, a closed
  // connection 0.
  EXPECT_EQ(recv(viewer, &byte, 1, MSG_DONTWAIT), -1);
  EXPECT_FALSE(HasEnded(probe.pid()));
  close(viewer);
  EXPECT_EQ(probe.Wait(), 0);
}

TEST(ReportStream, TheFirstViewerIsTheOnlyOneAndAWaitingReportOutlivesTheCountdown) {
  ASSERT_TRUE(private_desktop);
  std::string port = std::to_string(FreePort());
  TestProcess probe(ProbePath(), {"0.0.0.0", port}, {"ServerReporting=1", "PROBE_BODY=keys"});
  ReportWindow window(probe.pid());
  ASSERT_TRUE(window.found());
  TestProcess sink("reportsink", {"connect", port});
  bool refused = false;
  // The report stops listening some moment after the first viewer is in, so the refusal is polled
  // for, up to 200 times.
  for (int attempt = 0; attempt < 200 && !refused; ++attempt) {
    refused = ConnectionRefused(static_cast<uint16_t>(std::stoi(port)));
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(refused) << "a second viewer could still connect";
  // 4000 ticks are far beyond the 60 that end a report without a viewer. ReadRest in the message
  // runs only on failure, so it takes none of the output read below.
  for (int tick = 0; tick < 4000; ++tick) ASSERT_TRUE(window.Tick()) << "tick " << tick << " " << window.Title() << probe.ReadRest() << probe.ErrorText();
  EXPECT_FALSE(HasEnded(probe.pid())) << "the countdown ended a running report";
  EXPECT_TRUE(window.Request("post", "258 113 0").ok);  // WM_CHAR 'q'
  EXPECT_EQ(probe.ReadLine(), "key 113");
  EXPECT_EQ(TranscriptLines(sink.ReadRest()), (std::vector<std::string>{"\x1bprintaspect 10 19", "\x1b" "end"}));
  EXPECT_EQ(probe.Wait(), 0);
}

TEST(ReportStream, ListeningWithoutAViewerEndsAfterSixtyTicks) {
  ASSERT_TRUE(private_desktop);
  TestProcess probe(ProbePath(), {"0.0.0.0", std::to_string(FreePort())}, {"ServerReporting=1"});
  ReportWindow window(probe.pid());
  ASSERT_TRUE(window.found());
  // After 58 ticks the report must still run; two more make the 60 that end it. The result of
  // those two is not checked, as the window may already be gone.
  for (int tick = 0; tick < 58; ++tick) ASSERT_TRUE(window.Tick()) << "tick " << tick;
  EXPECT_FALSE(HasEnded(probe.pid()));
  for (int tick = 0; tick < 2; ++tick) window.Tick();
  EXPECT_EQ(probe.Wait(), 0);
}

}  // namespace
