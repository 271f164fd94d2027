// Shared blocks of a request over the desktop's named shared memory.
#include "Selvok/sharedblocks.h"

#include <cstdio>

#include "Selvok/log.h"
#include "platform/base/lasterror.h"

std::string SharedBlockName(const char* prefix, uint32_t requestNumber) {
  char number[16];
  std::snprintf(number, sizeof number, "%06u", requestNumber);
  return prefix + std::string(number);
}

platform::SharedMemory* CreateSharedBlock(ReleaseList& list, const std::string& name, uint32_t size) {
  bool existed = false;
  std::unique_ptr<platform::SharedMemory> block = platform::SharedMemory::Create(name, size, &existed);
  uint32_t error = platform::GetLastError();
  if (block && existed) {
    block.reset();
    error = platform::kErrorAlreadyExists;
  }
  if (!block) {
    char text[48];
    std::snprintf(text, sizeof text, "CreateFileMapping 0x%x", error);
    Log(text);
    return nullptr;
  }
  list.push_back(std::move(block));
  return list.back().get();
}
