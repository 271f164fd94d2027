// The run-time error route: log line, then the crash line to a client socket (exit code
// -1), or the error script (or box) and exit code 1.
#include "zov/core/execerror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/failure.h"
#include "common/tdpserver.h"
#include "platform/paths/specialfolders.h"
#include "platform/processes/thisprocess.h"
#include "platform/threads/waitable.h"
#include "zov/core/errorscript.h"
#include "zov/core/output.h"

namespace {

constexpr size_t kMessageSize = 504;
constexpr uint32_t kCrashLinePause = 5000;

struct RunContext {
  std::string programDirectory;
  std::string processCommandLine;
  std::string keptCommandLine;
  std::string appDataFolder;
};

// The error and crash routes read the run's context while the process ends, also after
// the static destructors have run, so it is made once and never destroyed.
RunContext& Context() {
  static RunContext* const context = new RunContext;
  return *context;
}

}  // namespace

void SetRunContext(const char* program_directory, const char* process_command_line,
                   const char* kept_command_line) {
  Context().programDirectory = program_directory;
  Context().processCommandLine = process_command_line;
  Context().keptCommandLine = kept_command_line;
}

const char* ProgramDirectoryPath() { return Context().programDirectory.c_str(); }
const char* ProcessCommandLine() { return Context().processCommandLine.c_str(); }
const char* KeptCommandLine() { return Context().keptCommandLine.c_str(); }

const char* LocalAppDataFolder() {
  std::string& folder = Context().appDataFolder;
  if (folder.empty()) folder = platform::SpecialFolderPath(platform::kCsidlLocalAppData, false).value_or("/tmp");
  return folder.c_str();
}

void AppendErrorLog(const char* message) {
  std::optional<std::string> folder = platform::SpecialFolderPath(platform::kCsidlLocalAppData, true);
  if (!folder) return;
  int fd = open((*folder + "/ZovErrorLog.txt").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[64];
  snprintf(stamp, sizeof stamp, "%02d/%02d/%d %02d:%02d:%02d, ", local.tm_mday, local.tm_mon + 1,
           local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  std::string line = std::string(stamp) + message + ", Command Line:" + ProcessCommandLine() + "\r\n";
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

void ExecError(const char* format, ...) {
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::string caption = std::string("Zov Execution-time Error ") + KeptCommandLine();
  AppendErrorLog(message);
  if (int32_t socket = SelectedOutputSocket()) {
    // The peer reads the crash line instead of a box; the pause lets it read before the
    // socket closes with the process.
    std::string text = TakePendingClientText();
    text += std::string("\33zovcrash \"") + message + "\" \"" + caption + "\"\n";
    TdpServerSend(socket, text.data(), static_cast<int32_t>(text.size()));
    platform::Sleep(kCrashLinePause);
    platform::ExitProcess(-1);
  }
  if (!StartErrorScript(ProgramDirectoryPath(), message, KeptCommandLine()))
    ReportBox(caption.c_str(), nullptr, 0, "%s", message);
  platform::ExitProcess(1);
}
