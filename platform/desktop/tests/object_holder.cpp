// Holds a named object for a test until its standard input closes (or it is killed).
//   object_holder shm NAME SIZE [TEXT]   creates or opens the block, writes TEXT at 0
//   object_holder mutex NAME             creates the mutex and owns it
// It prints what it saw: "existed N", "data TEXT", "zero N", "owned CODE", then "ready".
#include "platform/desktop/named_sync.h"
#include "platform/desktop/shared_memory.h"
#include "platform/threads/waitable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace platform;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string kind = argv[1];
  bool existed = false;
  std::unique_ptr<SharedMemory> memory;
  std::unique_ptr<NamedMutex> mutex;
  if (kind == "shm" && argc >= 4) {
    memory = SharedMemory::Create(argv[2], static_cast<uint32_t>(std::atoi(argv[3])), &existed);
    if (!memory) return 3;
    std::printf("existed %d\n", existed ? 1 : 0);
    bool zero = true;
    for (uint32_t i = 0; i < memory->size(); ++i) zero = zero && memory->data()[i] == 0;
    std::printf("zero %d\n", zero ? 1 : 0);
    std::printf("data %.*s\n", static_cast<int>(strnlen(reinterpret_cast<char*>(memory->data()), memory->size())),
                reinterpret_cast<char*>(memory->data()));
    if (argc >= 5) std::memcpy(memory->data(), argv[4], std::strlen(argv[4]));
  } else if (kind == "mutex") {
    mutex = NamedMutex::Create(argv[2], false, &existed);
    if (!mutex) return 3;
    std::printf("owned %u\n", mutex->Wait(kInfinite));
  } else {
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
  }
  return 0;
}
