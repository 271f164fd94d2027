// A child program for the process tests. It writes what it sees to the file named by
// $CHILD_REPORT, one item per line, then acts on its first argument:
//   exit N     ExitProcess(N)
//   return N   return N from main (no recorded exit code)
//   crash      a segmentation fault
//   sleep      wait until killed
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files/fileops.h"
#include "platform/processes/environment.h"
#include "platform/processes/thisprocess.h"

int main(int argc, char** argv) {
  if (const char* report_path = std::getenv("CHILD_REPORT")) {
    std::ofstream report(report_path);
    report << "line=" << platform::GetCommandLine() << "\n";
    for (int i = 1; i < argc; ++i) report << "word=" << argv[i] << "\n";
    report << "probe=" << platform::GetEnvironmentVariable("probe").value_or("(unset)") << "\n";
    report << "folder=" << platform::GetCurrentDirectory() << "\n";
    report << "module=" << platform::ModulePath() << "\n";
    platform::StartupInfo info = platform::GetStartupInfo();
    report << "startup=" << info.flags << " " << info.show << " " << info.x << " " << info.y << "\n";
    char output[256] = {};
    report << "output=" << (readlink("/proc/self/fd/1", output, sizeof output - 1) > 0 ? output : "(none)") << "\n";
  }
  std::string action = argc > 1 ? argv[1] : "";
  if (action == "exit" && argc > 2) platform::ExitProcess(int32_t(std::strtol(argv[2], nullptr, 10)));
  if (action == "return" && argc > 2) return int(std::strtol(argv[2], nullptr, 10));
  if (action == "crash") raise(SIGSEGV);
  if (action == "sleep") pause();
  return 0;
}
