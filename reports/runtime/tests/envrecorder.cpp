// A child for tests of program starts: writes to the file $RECORDER_OUT what it was given
// (its command line words, the connection settings and TARVO of its environment, and whether
// it runs at idle priority), then ends with the exit code $RECORDER_EXIT (default 0).
#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/processes/commandline.h"
#include "platform/processes/environment.h"
#include "platform/processes/thisprocess.h"

int main() {
  std::optional<std::string> out = platform::GetEnvironmentVariable("RECORDER_OUT");
  if (!out) return 2;
  std::ofstream record(*out);
  record << "words";
  for (const std::string& word : platform::SplitCommandLine(platform::GetCommandLine())) record << " [" << word << "]";
  record << "\n";
  for (const char* name : {"UserKey", "ServerHost", "TCPPort", "TARVO"})
    record << name << "=" << platform::GetEnvironmentVariable(name).value_or("<unset>") << "\n";
  record << "priority " << (sched_getscheduler(0) == SCHED_IDLE ? "idle" : "normal") << "\n";
  record.close();
  platform::ExitProcess(std::atoi(platform::GetEnvironmentVariable("RECORDER_EXIT").value_or("0").c_str()));
}
