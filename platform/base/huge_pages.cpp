// Huge-page-aligned mappings: one huge page more is mapped and the unaligned ends cut off.
#include "platform/base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void* MapHugePages(size_t length) {
  void* raw = mmap(nullptr, length + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (base + kHugePageSize - 1) & ~(uintptr_t{kHugePageSize} - 1);
  if (aligned > base) munmap(raw, aligned - base);
  size_t tail = base + length + kHugePageSize - (aligned + length);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  auto* start = reinterpret_cast<void*>(aligned);
  madvise(start, length, MADV_HUGEPAGE);
  return start;
}

}  // namespace platform
