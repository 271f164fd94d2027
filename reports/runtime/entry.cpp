// The entry of every report program: the host runs it, and its code is the process's.
#include "platform/processes/thisprocess.h"
#include "platform/window/messages.h"
#include "reports/runtime/host.h"

int main() {
  int32_t show = platform::GetStartupInfo().show;
  platform::ExitProcess(ReportWinMain(show != 0 ? show : int32_t{platform::SW_SHOWNORMAL}, ReportMain));
}
