// Shared memory blocks are named objects of kind "shm".
#include "platform/desktop/shared_memory.h"

namespace platform {

std::unique_ptr<SharedMemory> SharedMemory::Create(const std::string& name, uint32_t size, bool* existed) {
  auto object = NamedObject::Create("shm", name, size, existed);
  if (!object) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(object)));
}

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::string& name) {
  auto object = NamedObject::Open("shm", name);
  if (!object) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(object)));
}

}  // namespace platform
