// Prints the local time its clock reads, for the clock test to start with TARVO_CLOCK set;
// given "twice", prints it again a little over a second later.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/base/clock.h"

namespace {

void PrintNow() {
  platform::SystemTime now = platform::GetLocalTime();
  std::printf("%04d-%02d-%02d %02d:%02d:%02d.%03d\n", now.year, now.month, now.day, now.hour, now.minute, now.second,
              now.milliseconds);
}

}  // namespace

int main(int argc, char** argv) {
  PrintNow();
  if (argc > 1 && std::strcmp(argv[1], "twice") == 0) {
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    PrintNow();
  }
  return 0;
}
