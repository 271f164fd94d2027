// Starting programs and sub tasks from a report.
#include "reports/runtime/processes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/processes/commandline.h"
#include "platform/processes/environment.h"
#include "platform/processes/process.h"
#include "platform/processes/thisprocess.h"
#include "platform/window/input_idle.h"
#include "platform/window/messages.h"
#include "reports/runtime/output.h"
#include "reports/runtime/serialline.h"

namespace {

// Starts child processes for a report. The Run functions build their start data through Start and
// differ in the environment they pass, how the child is shown, whether they wait and how a failure
// is reported. SpawnSubTask instead derives program and arguments from the task's name, and sends
// pending output and pauses the serial reader around the child where needed.
constexpr int32_t kNoLimit = -1;
constexpr size_t kProgramNameLength = 4;
// Characters 9 and 10 of a sub task's name that mark a page program of the "wysiwyg" folder.
constexpr size_t kViewerMarkAt = 8;
constexpr char kViewerMark[] = "VU";
constexpr char kViewerFolder[] = "wysiwyg\\";
// The report has no terminal line of its own: its handle is the unset one.
constexpr int32_t kTerminalHandle = 0;

// A null pointer becomes an empty text, because a std::string must not be built from null.
std::string Text(const char* text) { return text ? text : ""; }

// The report's environment with the connection settings of a child added.
std::vector<std::string> ConnectionEnvironment(const char* serverHost, int32_t port, const char* userKey) {
  std::vector<std::string> block = platform::EnvironmentBlock();
  platform::SetInBlock(block, "UserKey", Text(userKey));
  platform::SetInBlock(block, "ServerHost", Text(serverHost));
  platform::SetInBlock(block, "TCPPort", std::to_string(port));
  return block;
}

platform::StartupInfo Shown(uint16_t show) { return {platform::kStartUseShowWindow, show}; }

// The program named apart from its command line, as a program start takes them; a missing
// command line is the program's name alone.
platform::ProcessStart Start(const char* program, const char* commandLine) {
  platform::ProcessStart start;
  start.program = Text(program);
  start.command_line = commandLine && *commandLine ? commandLine : platform::QuoteProgramName(start.program);
  return start;
}

std::unique_ptr<platform::Process> StartOrWarn(const platform::ProcessStart& start) {
  std::unique_ptr<platform::Process> child = platform::Process::Start(start);
  // The error name is fetched straight after the failed start, while it still describes that
  // failure.
  if (!child) Warning("Cannot create process %s because %s", start.program.c_str(), LastErrorName());
  return child;
}

int32_t WaitForExitCode(platform::Process& child) {
  child.Wait(kNoLimit);
  return static_cast<int32_t>(child.ExitCode());
}

// The report's folder with a trailing backslash: TARVO from the environment, else the folder
// of the program the command line names.
std::string TaskFolder() {
  // A set TARVO is used as it stands and must end in a backslash, because program names are
  // appended directly.
  if (std::optional<std::string> set = platform::GetEnvironmentVariable("TARVO")) return *set;
  std::vector<std::string> words = platform::SplitCommandLine(platform::GetCommandLine());
  if (words.empty()) return "";
  size_t slash = words[0].rfind('\\');
  // "C:\reports\abcd.exe" gives "C:\reports\"; a program named without a folder gives "", which
  // leaves the sub task's path relative.
  return slash == std::string::npos ? "" : words[0].substr(0, slash + 1);
}

}  // namespace

int32_t RunWithEnv(const char* program, const char* commandLine, int32_t show, const char* serverHost,
                   int32_t port, const char* userKey) {
  platform::ProcessStart start = Start(program, commandLine);
  start.environment = ConnectionEnvironment(serverHost, port, userKey);
  if (show) start.startup = Shown(platform::SW_SHOWNORMAL);
  start.idle_priority = true;
  // Started directly rather than through StartOrWarn, so the 0 answered is the only sign of a
  // failure.
  std::unique_ptr<platform::Process> child = platform::Process::Start(start);
  return child ? child->Id() : 0;
}

int32_t RunAndWait(const char* program, const char* commandLine, int32_t show, const char* serverHost,
                   int32_t port, const char* userKey) {
  platform::ProcessStart start = Start(program, commandLine);
  start.environment = ConnectionEnvironment(serverHost, port, userKey);
  start.startup = Shown(show ? platform::SW_SHOWNORMAL : platform::SW_SHOWNOACTIVATE);
  std::unique_ptr<platform::Process> child = StartOrWarn(start);
  // An answer of 1 may be a failed start or the child's own exit code; callers cannot tell them
  // apart.
  return child ? WaitForExitCode(*child) : 1;
}

int32_t RunWaitIdle(const char* program, const char* commandLine) {
  std::unique_ptr<platform::Process> child = StartOrWarn(Start(program, commandLine));
  if (!child) return 0;
  // The callback polls, without blocking, whether the child has ended. As the wait has no limit, a
  // program that ends before it ever waits for input would otherwise hold the report.
  platform::WaitForInputIdle(child->Id(), kNoLimit, [&child] { return child->Wait(0); });
  return child->Id();
}

int32_t RunShown(const char* program, const char* commandLine, int32_t replace) {
  platform::ProcessStart start = Start(program, commandLine);
  start.startup = Shown(platform::SW_SHOWNORMAL);
  std::unique_ptr<platform::Process> child = StartOrWarn(start);
  if (!child) return 1;
  // Reached only after a successful start, so a failed one leaves the report running even with
  // `replace`.
  if (replace) platform::ExitProcess(0);
  return WaitForExitCode(*child);
}

// Outside the terminal branch, "abcdefghVU 12" runs abcd.exe from the "wysiwyg" folder with the
// words "abcd" and "abcdefghVU_12", and is not waited for. The answer is 1 even when the start
// fails.
int32_t SpawnSubTask(const char* name, int32_t detached) {
  std::string folder = TaskFolder();
  std::string task = Text(name);
  std::string shortName = task.substr(0, kProgramNameLength);
  std::string arguments = task;
  std::string programFolder = folder;
  if (SerialHandle() == kTerminalHandle) {
    arguments += "#" + std::to_string(SerialHandle());
    SerialSendPending();
  } else {
    // Sent before the start, as text left in the buffer would sit there while the report waits for
    // the child.
    FlushOutput();
    // The length is tested first because compare throws when its start lies beyond the end of the
    // text.
    if (task.size() >= kViewerMarkAt + 2 && task.compare(kViewerMarkAt, 2, kViewerMark) == 0) {
      programFolder += kViewerFolder;
      detached = 1;
    }
  }
  for (char& c : arguments) {
    if (c == ' ') c = '_';
  }
  // Decided after the folder choice, which may have set `detached`. The reader is stopped only
  // when the report will wait, and the flag makes sure that only a reader stopped here is started
  // again, also after a failed start.
  bool readerStopped = SerialReaderRunning() && !detached;
  if (readerStopped) SerialStopReader();

  platform::ProcessStart start;
  start.program = programFolder + shortName + ".exe";
  start.command_line = platform::JoinCommandLine({shortName, arguments});
  start.environment = platform::EnvironmentBlock();
  // Passes the report's folder, not programFolder, so a child run from "wysiwyg" still finds its
  // own sub tasks in the main folder.
  platform::SetInBlock(*start.environment, "TARVO", folder);
  std::unique_ptr<platform::Process> child = platform::Process::Start(start);
  if (!child) {
    Warning("spawn of sub task failed, %s, path = %s", shortName.c_str(), start.program.c_str());
  } else if (!detached) {
    child->Wait(kNoLimit);
  }
  if (readerStopped) SerialStartReader();
  return 1;
}
