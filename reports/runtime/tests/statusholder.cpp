// Test helper: enters this process in the record-lock table with the parameter text
// PARAMETERS, locks the record at ADDRESS, prints "ready" and waits to be killed.
//   statusholder PARAMETERS ADDRESS
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "reports/runtime/globalframe.h"
#include "reports/runtime/recordlocks.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: statusholder PARAMETERS ADDRESS\n");
    return 2;
  }
  SetParameterText(argv[1]);
  CreateStatusBlock();
  LockRec(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}
