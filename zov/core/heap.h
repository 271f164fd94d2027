// The value heap: headerless small blocks cut from chunks by size, exact-size free lists,
// larger blocks from the plain allocator, and a mark-and-sweep collector that runs inside
// allocation.
#pragma once
#include <cstdint>

#include "zov/core/value.h"

// Small run-time blocks (up to kSmallBlockLimit bytes, header counted) have no header:
// they are cut from chunks of one reserved address range, each page of a chunk holding
// blocks of one size, and their marks are bits of the chunk. Every other block (made
// while compiling, shared from a constant table, or large) has this 8-byte header in
// front of it. The sizes it records and that memorydata reports count a 16-byte header
// per block (the language's own heap measure), so a string's length and the collector's
// limits do not depend on how blocks are laid out here.
struct BlockHeader {
  uint32_t total;  // requested size + kCountedHeaderSize
  uint32_t mark;   // 0 or 1 (see below); kPermanentMark for blocks that are never collected
};
static_assert(sizeof(BlockHeader) == 8);
constexpr uint32_t kPermanentMark = 2;
// For a block with a header, which of 0 and 1 means "marked" alternates from one
// collection to the next: survivors keep their mark, which then reads as unmarked.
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
// The header of a block outside the chunks (made while compiling, shared, or large).
inline BlockHeader* HeaderOf(const void* payload) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(payload)) - kBlockHeaderSize);
}
// The size that was requested for a block.
int32_t RequestedSize(const void* payload);
// Whether a block is never collected: made while compiling, or shared from a table.
bool IsPermanentBlock(const void* payload);

// Compile mode: set from start until the parse of the script returns.
void SetCompiling(bool compiling);
extern bool HeapCompiling;  // read through IsCompiling
// Inline: every scope that ends asks it before handing its bindings back.
inline bool IsCompiling() { return HeapCompiling; }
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
