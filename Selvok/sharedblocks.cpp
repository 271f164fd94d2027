// Shared blocks of a request over the desktop's named shared memory.
#include "Selvok/sharedblocks.h"

#include <cstdio>

#include "Selvok/log.h"
#include "common/relay/relayblock.h"
#include "platform/base/lasterror.h"

// A block is named from prefix and request number, made through CreateRelayBlock and then owned by
// the caller or by a ReleaseList. The padding is a minimum width: 42 gives "000042", while 1000000
// would keep its seven digits.
std::string SharedBlockName(const char* prefix, uint32_t requestNumber) {
  char number[16];
  std::snprintf(number, sizeof number, "%06u", requestNumber);
  return prefix + std::string(number);
}

std::unique_ptr<platform::SharedMemory> CreateNewBlock(const std::string& name, uint32_t size) {
  std::unique_ptr<platform::SharedMemory> block = CreateRelayBlock(name, size);
  if (!block) {
    char text[48];
    std::snprintf(text, sizeof text, "CreateFileMapping 0x%x", platform::GetLastError());
    Log(text);
  }
  return block;
}

platform::SharedMemory* CreateSharedBlock(ReleaseList& list, const std::string& name, uint32_t size) {
  std::unique_ptr<platform::SharedMemory> block = CreateNewBlock(name, size);
  if (!block) return nullptr;
  list.push_back(std::move(block));
  // The pointer stays good while the list grows, since the vector moves the owners and not the
  // blocks.
  return list.back().get();
}
