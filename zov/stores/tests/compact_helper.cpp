// Test helper: opens a BINStore ("bin") or ETRStore ("etr") in a folder, writes one byte to
// standard output once it is open, then compacts the store over and over until killed.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zov/stores/binstore.h"
#include "zov/stores/etrstore.h"

namespace {

template <typename Store>
[[noreturn]] void CompactForever(const std::string& folder) {
  Store store(folder);
  if (write(STDOUT_FILENO, "r", 1) != 1) _exit(3);
  for (;;) store.Compress();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s bin|etr folder\n", argv[0]);
    return 2;
  }
  try {
    if (strcmp(argv[1], "bin") == 0) CompactForever<BinStore>(argv[2]);
    CompactForever<EtrStore>(argv[2]);
  } catch (const std::exception& error) {
    fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
