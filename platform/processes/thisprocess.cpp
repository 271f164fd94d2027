// This process's command line, module path, start-up information and exit.
#include "platform/processes/thisprocess.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/paths/paths.h"
#include "platform/processes/commandline.h"
#include "platform/processes/exitrecord.h"

namespace platform {

namespace {
std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline");
  std::vector<std::string> words;
  std::string word;
  while (std::getline(in, word, '\0')) words.push_back(word);
  return words;
}

// The line a parent of ours handed over, taken only when it splits into our own arguments:
// a variable inherited through some other program's start does not belong to us.
const char* HandedLine(const std::vector<std::string>& argv) {
  const char* handed = std::getenv(kCommandLineVariable);
  if (!handed || argv.empty()) return nullptr;
  std::vector<std::string> words = SplitCommandLine(handed);
  if (words.empty()) return nullptr;
  return std::equal(words.begin() + 1, words.end(), argv.begin() + 1, argv.end()) ? handed : nullptr;
}

// The command line as Windows programs see it, and whether a parent of ours handed it over.
struct StartLine {
  std::string line;
  bool handed;
};

StartLine ReadStartLine() {
  std::vector<std::string> argv = OwnArguments();
  if (const char* handed = HandedLine(argv)) return {handed, true};
  std::vector<std::string> words = argv.empty() ? std::vector<std::string>{""} : argv;
  words[0] = ModulePath();
  return {JoinCommandLine(words), false};
}

const StartLine& ThisStartLine() {
  static const StartLine start = ReadStartLine();
  return start;
}

// Only a parent of ours reaps us and takes the exit record; for any other parent (a shell,
// a scheduler) a record would stay in the desktop folder for good.
bool StartedByOneOfOurs() { return ThisStartLine().handed; }
}  // namespace

const std::string& GetCommandLine() { return ThisStartLine().line; }

std::string ModulePath() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  return WindowsPath(std::string(path, size_t(length)));
}

StartupInfo GetStartupInfo() {
  static const StartupInfo info = [] {
    const char* handed = std::getenv(kStartupInfoVariable);
    return handed ? DecodeStartupInfo(handed).value_or(StartupInfo{}) : StartupInfo{};
  }();
  return info;
}

int32_t ProcessId() { return int32_t(getpid()); }

void ExitProcess(int32_t code) {
  // The first exit ends the process, as on Windows: a thread that asks for it while another
  // thread is running the exit handlers waits for the end instead of running them again.
  static std::atomic<bool> exiting{false};
  if (exiting.exchange(true)) {
    for (;;) pause();
  }
  if (StartedByOneOfOurs())
    if (std::optional<uint64_t> start = ProcessStartTime(getpid())) WriteExitRecord(getpid(), *start, code);
  std::exit(int(uint32_t(code) & 0xFF));
}

}  // namespace platform
