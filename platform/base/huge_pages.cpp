// Huge-page-aligned mappings: one huge page more is mapped and the unaligned ends cut off.
#include "platform/base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

namespace {

void* MapAligned(size_t length, int protection) {
  void* raw = mmap(nullptr, length + kHugePageSize, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (base + kHugePageSize - 1) & ~(uintptr_t{kHugePageSize} - 1);
  if (aligned > base) munmap(raw, aligned - base);
  size_t tail = base + length + kHugePageSize - (aligned + length);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* MapHugePages(size_t length) {
  void* start = MapAligned(length, PROT_READ | PROT_WRITE);
  if (start) madvise(start, length, MADV_HUGEPAGE);
  return start;
}

// A private mapping without access is not charged against the system's memory; making
// part of it writable charges that part, and fails when the system cannot give it.
void* ReserveHugePageRange(size_t length) { return MapAligned(length, PROT_NONE); }

bool CommitSmallPages(void* start, size_t length) { return mprotect(start, length, PROT_READ | PROT_WRITE) == 0; }

bool CommitHugePages(void* start, size_t length) {
  if (!CommitSmallPages(start, length)) return false;
  madvise(start, length, MADV_HUGEPAGE);
  return true;
}

}  // namespace platform
