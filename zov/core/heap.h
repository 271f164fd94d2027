// The value heap: collected blocks with a small header, exact-size free lists for
// small blocks, and a mark-and-sweep collector that runs inside allocation.
#pragma once
#include <cstdint>

#include "zov/core/value.h"

// Header in front of every heap block: 8 bytes. The sizes it records and that memorydata
// reports count a 16-byte header per block (the language's own heap measure), so a
// string's length and the collector's limits do not depend on how blocks are laid out
// here. Blocks made while compiling carry it too, marked permanent, so a string's length
// is read the same way for every value. A small block on a free list keeps its link in
// its payload; a large block keeps the two links of the live list in front of its header.
struct BlockHeader {
  uint32_t total;  // requested size + kCountedHeaderSize
  uint32_t mark;   // 0 or 1 (see below); kPermanentMark for blocks that are never collected
};
static_assert(sizeof(BlockHeader) == 8);
constexpr uint32_t kPermanentMark = 2;
constexpr uint32_t kFreeMark = 3;  // on a free list
// Which of 0 and 1 means "marked" alternates from one collection to the next: the
// survivors of a collection keep their mark, which then reads as unmarked, so the sweep
// only reads the headers of live blocks instead of writing every one of them.
constexpr int32_t kBlockHeaderSize = static_cast<int32_t>(sizeof(BlockHeader));
// The header size that block totals and the statistics count.
constexpr int32_t kCountedHeaderSize = 16;
// Blocks of up to this total size are recycled through exact-size free lists.
constexpr int32_t kSmallBlockLimit = 512;

struct HeapStatistics {
  int64_t allocBytes, allocCount;        // live blocks of up to kSmallBlockLimit bytes
  int64_t externalBytes, externalCount;  // live larger blocks
  int64_t freeBytes, freeCount;          // blocks on the free lists
  int64_t garbageCount;                  // collections run
  int64_t smallLimit, largeLimit;
};

// Allocation. While compiling, blocks are permanent and come from the plain allocator.
void* Alloc(int32_t size);
void GcFree(void* payload);
inline BlockHeader* HeaderOf(const void* payload) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(payload)) - kBlockHeaderSize);
}
// The size that was requested for a block.
inline int32_t RequestedSize(const void* payload) {
  return static_cast<int32_t>(HeaderOf(payload)->total) - kCountedHeaderSize;
}

// Compile mode: set from start until the parse of the script returns.
void SetCompiling(bool compiling);
bool IsCompiling();
// The collector runs only on the thread that start-up names here.
void SetInterpreterThread();
// For tests: collect before every allocation.
void SetCollectOnEveryAllocation(bool on);

void GcMark(void* payload);
// Permanent blocks and blocks on a free list count as marked.
bool GcIsMarked(void* payload);
void MarkRV(RV value);
void MarkEnvironment(Binding* environment);
void GarbageCollect();
void GcSweep();

HeapStatistics GetHeapStatistics();

// Marks what a value of a type made outside the core holds (fields, child windows,
// progress bars); it calls MarkRV for each value reached.
using ValueMarker = void (*)(RV value);
void SetValueMarker(int32_t type, ValueMarker marker);

// Extra roots that other modules hold (window field chains, shown progress bars).
using RootMarker = void (*)();
void AddRootMarker(RootMarker marker);
