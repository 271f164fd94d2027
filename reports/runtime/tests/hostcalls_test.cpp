// Host services of a running report end to end: a sub task started from the report's own
// folder, a program start that waits until the program is ready for input, registry values shared between processes, and the serial line on a pty pair with
// the interrupt-kills mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/processes/environment.h"
#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"
#include "reports/runtime/processes.h"
#include "reports/runtime/registryvalues.h"
#include "reports/runtime/tests/probe_run.h"

namespace {

using platform::testing::TestProcess;
using Clock = std::chrono::steady_clock;

// The calls of one process share this folder, and creating it again is no error. The process id
// keeps test programs that run side by side apart.
std::filesystem::path Scratch() {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("hostcalls-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

std::string WindowsForm(const std::string& linuxPath) {
  std::string path = linuxPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The task "ABCD1234VU more" must start the program ABCD from the report's folder, with one
// argument in which the blank has become an underscore: "ABCD1234VU_more#0".
TEST(ReportSubTask, StartsTheNamedProgramOfTheReportsFolderWithItsNameAndUnderscores) {
  std::filesystem::path folder = Scratch() / "sys";
  std::filesystem::create_directories(folder);
  // A copy: the report knows its folder from its own file, which a link would not move.
  std::filesystem::copy_file(ProbePath(), folder / "probe");
  // The recorder stands in the folder under the task's program name, so it is what the report
  // starts. It writes down the words and environment it was given.
  std::filesystem::create_symlink(std::string(std::getenv("TARVO_TEST_BIN")) + "/envrecorder", folder / "ABCD");
  std::filesystem::path record = Scratch() / "subtask.txt";

  // RECORDER_OUT is given to the probe only; the recorder gets it by inheriting the probe's
  // environment.
  TestProcess probe((folder / "probe").string(), {},
                    {"PROBE_BODY=subtask", "PROBE_TASK=ABCD1234VU more", "RECORDER_OUT=" + record.string()});
  EXPECT_EQ(probe.ReadLine(), "spawned");
  std::ifstream file(record);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("words [ABCD] [ABCD1234VU_more#0]\n"), std::string::npos) << text.str();
  // The child finds the report's folder in TARVO, with backslashes and a closing one, so a file
  // name can be put straight behind it.
  EXPECT_NE(text.str().find("TARVO=" + WindowsForm(folder.string()) + "\\\n"), std::string::npos) << text.str();
  probe.Kill();
  std::filesystem::remove_all(folder);
}

TEST(ReportProgramStart, RunWaitIdleAnswersOnceTheProgramWaitsForInput) {
  // RunWaitIdle takes no environment of its own, so the body is chosen through this process's
  // variables, which the new program inherits. It is unset right after the start so that later
  // children do not get it.
  platform::SetEnvironmentVariable("PROBE_BODY", "keys");
  int32_t pid = RunWaitIdle(ProbePath().c_str(), "probe");
  platform::SetEnvironmentVariable("PROBE_BODY", std::nullopt);
  ASSERT_GT(pid, 0);
  // No waiting here: the window is made before the program first waits for input.
  platform::testing::ControlClient control(pid);
  ASSERT_TRUE(control.connected());
  std::string windows;
  for (const std::string& line : control.Request("windows").lines) windows += line + "\n";
  // The tabs on both sides make the match a whole column, so a longer name that merely contains
  // these letters does not count.
  EXPECT_NE(windows.find("\tDWIN\t"), std::string::npos) << windows;
  kill(pid, SIGKILL);
}

TEST(ReportRegistry, AValueSetInOneProcessIsReadInAnother) {
  CheckRegistry("Product", "Path", "C:\\x");
  // The reader is a process of its own, so the value has to come from a store that both share and
  // not from this program's memory.
  TestProcess reader(ProbePath(), {}, {"PROBE_BODY=registry", "PROBE_VALUE=Path"});
  EXPECT_EQ(reader.ReadLine(), "[C:\\x]");
  reader.Kill();

  testing::internal::CaptureStderr();
  // A missing value is no failure for the caller: it gets an empty text, and only the error output
  // tells of it.
  EXPECT_EQ(RegistryValue("Product", "Nothing"), "");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Registry: Cannot query value"), std::string::npos);
}

// The controlling side of a pty pair whose other end the report opens as COM7.
class PtyLine {
 public:
  PtyLine() {
    char name[256];
    // If no pair can be opened, the descriptors stay -1 and the name stays empty.
    if (openpty(&controller_, &device_, name, nullptr, nullptr) == 0) device_name_ = name;
  }
  // Both ends are held until here. With its own copy of the device end open, the pair does not
  // hang up while the report has not yet opened the port or has closed it.
  ~PtyLine() {
    close(controller_);
    close(device_);
  }
  std::string PortSetting() const { return "TARVO_SERIAL_PORTS=COM7=" + device_name_; }
  // A failed ASSERT leaves only this function, which must return void for it; the test that called
  // goes on.
  void Send(const std::string& bytes) { ASSERT_EQ(write(controller_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // The next byte the report sent, or -1 after 10 seconds.
  int Receive() {
    pollfd wait = {controller_, POLLIN, 0};
    uint8_t byte;
    // A received byte lies between 0 and 255, so -1 cannot be mistaken for one.
    if (poll(&wait, 1, 10000) != 1 || read(controller_, &byte, 1) != 1) return -1;
    return byte;
  }

 private:
  int controller_ = -1;
  int device_ = -1;
  std::string device_name_;
};

// Looks every 20 ms and waits for the process only once it has ended, so a report that hangs
// cannot block the test. The answer -1 stands for running past the limit and also for an end by a
// signal.
int ExitCodeWithin(TestProcess& process, std::chrono::seconds limit) {
  auto deadline = Clock::now() + limit;
  while (!HasEnded(process.pid()) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!HasEnded(process.pid())) return -1;
  int status = process.Wait();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReportSerialLine, BytesGoBothWaysAndCtrlCEndsTheReportTwoSecondsLater) {
  PtyLine line;
  TestProcess probe(ProbePath(), {}, {"PROBE_BODY=serial", "PROBE_PORT=COM7", line.PortSetting()});
  ASSERT_EQ(probe.ReadLine(), "sent");
  EXPECT_EQ(line.Receive(), 'A');
  // The test sends nothing before this line, so the interrupt mode is on when the first byte
  // arrives.
  ASSERT_EQ(probe.ReadLine(), "armed");
  line.Send("xy");
  EXPECT_EQ(probe.ReadLine(), "got 120");
  EXPECT_EQ(probe.ReadLine(), "got 121");
  auto interrupted = Clock::now();
  line.Send("\x03");
  // Ctrl-C still reaches the report as an ordinary byte, 3; the end with code 1 follows later.
  EXPECT_EQ(probe.ReadLine(), "got 3");
  EXPECT_EQ(ExitCodeWithin(probe, std::chrono::seconds(10)), 1);
  // The time is taken before the byte is sent, and 1800 ms leaves some room below the two seconds.
  // An end at once would fail here, and no end within ten seconds fails above.
  EXPECT_GE(Clock::now() - interrupted, std::chrono::milliseconds(1800));
}

// The same Ctrl-C with "DA" behind the first eight characters of the parameters: the "q" sent
// after it is still read as 113, and the report runs on.
TEST(ReportSerialLine, WithDAInTheParametersCtrlCIsOnlyAByteAfterTheCommand) {
  PtyLine line;
  TestProcess probe(ProbePath(), {"abcdefghDA"}, {"PROBE_BODY=serial", "PROBE_PORT=COM7", line.PortSetting()});
  ASSERT_EQ(probe.ReadLine(), "sent");
  ASSERT_EQ(probe.ReadLine(), "armed");
  line.Send("\x03q");
  EXPECT_EQ(probe.ReadLine(), "got 3");
  EXPECT_EQ(probe.ReadLine(), "got 113");
  EXPECT_EQ(probe.ReadLine(), "after 0");
  // Longer than the two seconds after which Ctrl-C would end the report, so an end that was still
  // pending would have come by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_FALSE(HasEnded(probe.pid()));
  probe.Kill();
}

// A pty has no modem control lines, so asking for their status fails; the report must end with
// code 1 and name the reason on its error output.
TEST(ReportSerialLine, APortWithoutModemLinesEndsTheReportWithTheReason) {
  PtyLine line;
  TestProcess probe(ProbePath(), {}, {"PROBE_BODY=modem", "PROBE_PORT=COM7", line.PortSetting()});
  EXPECT_EQ(ExitCodeWithin(probe, std::chrono::seconds(20)), 1);
  EXPECT_NE(probe.ErrorText().find("Cannot get modem status because "), std::string::npos) << probe.ErrorText();
}

}  // namespace
