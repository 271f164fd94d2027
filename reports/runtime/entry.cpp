// The entry of every report program: the host runs it, and its code is the process's.
#include "platform/processes/thisprocess.h"
#include "platform/window/messages.h"
#include "reports/runtime/host.h"

int main() {
  platform::StartupInfo startup = platform::GetStartupInfo();
  platform::ExitProcess(ReportWinMain(startup.show ? startup.show : platform::SW_SHOWNORMAL, ReportMain));
}
