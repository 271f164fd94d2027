// Prints the local time its clock reads, for the clock test to start with TARVO_CLOCK set.
#include <cstdio>

#include "platform/base/clock.h"

int main() {
  platform::SystemTime now = platform::GetLocalTime();
  std::printf("%04d-%02d-%02d %02d:%02d:%02d\n", now.year, now.month, now.day, now.hour, now.minute, now.second);
  return 0;
}
