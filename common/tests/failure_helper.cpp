// A program the failure tests start: it fails in the way its first argument names, so the
// test can see what a user would see (standard error, exit code, bytes on a socket).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/bufstream.h"
#include "common/failure.h"
#include "common/memory.h"
#include "platform/window/window.h"

int main(int argc, char** argv) {
  // Exit code 2 means that no failure ended the program: the mode was missing or unknown, or a
  // call that should not return did. Tests that expect 1 therefore notice such a return.
  if (argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "fatal") FatalError("Cannot open %s because %s", "ledger.dat", "ERROR_ACCESS_DENIED");
  // The message is longer than a box shows, so the test can see where it is cut.
  if (mode == "fatal-long") FatalError("%s", std::string(2000, 'm').c_str());
  if (mode == "warning") {
    int32_t answer = Warning("Printer %s has %d jobs", "north", 3);
    std::printf("answer %d\n", answer);
    return 0;
  }
  if (mode == "fatal2") FatalError2("CreateThread for Download input failed: %s", 8, ErrorName(8));
  if (mode == "warning-command-line") {
    WarningCommandLine("Cannot open %s (%d)", 2, "ledger.dat");
    return 0;
  }
  if (mode == "shutdown") ShutdownAdvice("Another %s is running", "client");
  if (mode == "info-window") {
    platform::RegisterClass({"InfoWindow", platform::DefWindowProc, 0});
    platform::HWND info = platform::CreateWindowEx(0, "InfoWindow", "", 0, 0, 0, 10, 10, 0, 0, nullptr);
    SetInfoWindow(info);
    Warning("Printer %s has %d jobs", "north", 3);
    platform::Message message;
    // Whatever Warning posted to the window is still in its queue, because nothing fetched it
    // earlier. Draining the queue here prints each message for the test to compare.
    while (platform::PeekMessage(&message, info, 0, 0, platform::PM_REMOVE))
      std::printf("info window: %u %llu %lld\n", message.message, static_cast<unsigned long long>(message.wParam),
                  static_cast<long long>(message.lParam));
    return 0;
  }
  if (mode == "crash" && argc > 2) {
    // The argument is the number of a descriptor inherited from the test. From here on FatalError
    // reports to that socket.
    SetOutputSocket(std::atoi(argv[2]));
    FatalError("Script %s stopped", "payroll.zov");
  }
  if (mode == "realloc-zero") Reallocate(Allocate(8), 0);
  if (mode == "deallocate-null") Deallocate(nullptr);
  // BufCreate returns a stream even when the path can't be opened, and the failure surfaces at the
  // first byte written.
  if (mode == "putc-unopened" && argc > 2) BufPutc(BufCreate(argv[2]), 'x');
  return 2;
}
