// The allocator: zero-filled blocks with their requested size kept in a small header, so
// that HeapBlockSize answers exactly what was asked (string values rely on it).
#include "common/memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "common/configuration.h"
#include "common/failure.h"
#include "platform/base/lasterror.h"

namespace {

// Room before each block for its size; 16 keeps the block aligned for any type.
constexpr size_t kHeaderSize = 16;

std::atomic<int32_t> allocated_bytes{0};

constexpr bool kKeepsTotal = kLibraryConfiguration != LibraryConfiguration::kClient;

unsigned char* HeaderOf(void* block) { return static_cast<unsigned char*>(block) - kHeaderSize; }

int32_t StoredSize(const unsigned char* header) {
  int32_t size;
  std::memcpy(&size, header, sizeof size);
  return size;
}

void* BlockOf(unsigned char* header, int32_t size) {
  std::memcpy(header, &size, sizeof size);
  return header + kHeaderSize;
}

void CountBytes(int32_t delta) {
  if constexpr (kKeepsTotal) allocated_bytes.fetch_add(delta, std::memory_order_relaxed);
}

[[noreturn]] void AllocateFailed(int32_t size) {
  platform::SetLastError(platform::kErrorNotEnoughMemory);
  if constexpr (kLibraryConfiguration == LibraryConfiguration::kClient)
    FatalError("Allocate - mp_alloc failed for size %d", size);
  FatalError("Allocate - HeapAlloc failed %s, for size %d", LastErrorName(), size);
}

[[noreturn]] void ReallocateFailed(int32_t size) {
  platform::SetLastError(platform::kErrorNotEnoughMemory);
  if constexpr (kLibraryConfiguration == LibraryConfiguration::kClient)
    FatalError("Reallocate - mp_realloc failed for size %d", size);
  FatalError("Reallocate - HeapReAlloc failed %s, for size %d", LastErrorName(), size);
}

// The interpreter's value heap takes and releases large blocks all the time (strings
// grown a character at a time, tuples, byte values). Left to its defaults the C library
// maps each large block afresh and hands freed memory straight back to the system, so
// every such block costs page faults and clearing by the kernel. The interpreter keeps
// freed memory for reuse instead.
struct KeepFreedMemoryForReuse {
  KeepFreedMemoryForReuse() {
    if constexpr (kLibraryConfiguration == LibraryConfiguration::kInterpreter) {
      mallopt(M_MMAP_THRESHOLD, 32 << 20);
      mallopt(M_TRIM_THRESHOLD, 64 << 20);
      mallopt(M_TOP_PAD, 16 << 20);
    }
  }
} keepFreedMemoryForReuse;

}  // namespace

void* Allocate(int32_t size) {
  if (size < 0) AllocateFailed(size);
  auto* header = static_cast<unsigned char*>(std::calloc(1, kHeaderSize + static_cast<size_t>(size)));
  if (header == nullptr) AllocateFailed(size);
  CountBytes(size);
  return BlockOf(header, size);
}

void Deallocate(void* block) {
  if (block == nullptr) FatalError("Deallocate NULL");
  unsigned char* header = HeaderOf(block);
  CountBytes(-StoredSize(header));
  std::free(header);
}

void* Reallocate(void* block, int32_t size) {
  if (kLibraryConfiguration != LibraryConfiguration::kClient && size == 0)
    FatalError("Reallocate zero size");
  if (block == nullptr) return Allocate(size);
  if (size < 0) ReallocateFailed(size);
  int32_t old_size = StoredSize(HeaderOf(block));
  auto* header = static_cast<unsigned char*>(
      std::realloc(HeaderOf(block), kHeaderSize + static_cast<size_t>(size)));
  if (header == nullptr) ReallocateFailed(size);
  if (size > old_size) std::memset(header + kHeaderSize + old_size, 0, static_cast<size_t>(size - old_size));
  CountBytes(size - old_size);
  return BlockOf(header, size);
}

int32_t HeapBlockSize(void* block) { return StoredSize(HeaderOf(block)); }

char* StrDup(const char* text) {
  size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(Allocate(static_cast<int32_t>(length + 1)));
  std::memcpy(copy, text, length);
  return copy;
}

int32_t AllocatedBytes() { return allocated_bytes.load(std::memory_order_relaxed); }
