// Shared memory blocks are named objects of kind "shm", made in whole pages.
#include "platform/desktop/shared_memory.h"

#include <unistd.h>

#include "platform/base/lasterror.h"

namespace platform {

std::unique_ptr<SharedMemory> SharedMemory::Create(const std::string& name, uint32_t size, bool* existed) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // Worked out in 64 bits so that a size near the top of the range cannot wrap round to a small
  // block. With pages of 4096 bytes, 1 gives 4096 and 4097 gives 8192; 0 stays 0, which
  // NamedObject::Create refuses.
  const uint64_t whole = (uint64_t{size} + page - 1) / page * page;
  // With such pages, sizes above 0xFFFFF000 round up to 2^32, one more than fits.
  if (whole > UINT32_MAX) {
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  auto object = NamedObject::Create("shm", name, static_cast<uint32_t>(whole), existed);
  if (!object) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(object)));
}

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::string& name) {
  auto object = NamedObject::Open("shm", name);
  if (!object) return nullptr;
  return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(object)));
}

}  // namespace platform
