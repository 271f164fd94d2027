// The value heap and its mark-and-sweep collector.
#include "zov/core/heap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "common/memory.h"
#include "platform/base/huge_pages.h"
#include "platform/base/lasterror.h"
#include "zov/core/execerror.h"
#include "zov/core/output.h"

namespace {

constexpr int64_t kInitialSmallLimit = 1000000;
constexpr int64_t kInitialLargeLimit = 5000000;
constexpr int64_t kSmallLimitStep = 500000;
constexpr int64_t kLargeLimitStep = 2500000;

bool compiling = true;
bool collectOnEveryAllocation = false;
std::thread::id interpreterThread = std::this_thread::get_id();
// Live blocks larger than kSmallBlockLimit, doubly linked; small blocks are found by
// walking the chunks they were cut from.
BlockHeader* largeBlocks = nullptr;
// Heads of the free lists: list k holds released small blocks whose total is k + 1.
BlockHeader* freeLists[kSmallBlockLimit];
// The marks of the current collection (see heap.h); swapped after every sweep.
uint32_t unmarkedMark = 0;
uint32_t liveMark = 1;
HeapStatistics stats = {0, 0, 0, 0, 0, 0, 0, kInitialSmallLimit, kInitialLargeLimit};
std::vector<RootMarker> rootMarkers;
ValueMarker valueMarkers[ARRAY_RV + 1];

void* PayloadOf(BlockHeader* header) { return reinterpret_cast<char*>(header) + kBlockHeaderSize; }

// The bytes a block takes in memory: its header and the requested size.
uint32_t PhysicalSize(uint32_t total) { return total - kCountedHeaderSize + kBlockHeaderSize; }

// Small blocks never go back to the plain allocator (released ones wait on the free
// lists), so they are cut one after another from large chunks; the sweep walks the
// chunks in address order. An unused chunk tail reads as a block of size 0.
// Chunks are mapped from the system whole, aligned to and as large as one huge page and
// advised to use one: they arrive zero-filled, and a run that builds tens of megabytes of
// values takes one page fault per chunk instead of one per small page (on a virtual
// machine those faults cost more than building the values).
constexpr size_t kChunkSize = platform::kHugePageSize;
std::vector<char*> chunks;
char* chunkNext = nullptr;
char* chunkEnd = nullptr;

// Small blocks are cut at multiples of 8 bytes, so every payload is aligned for any
// value field and even the smallest block (a 4-byte request) has room for a free-list link.
uint32_t CutSize(uint32_t total) { return (PhysicalSize(total) + 7) & ~7u; }

// The free-list link of a released small block, kept in its payload.
BlockHeader* NextFree(BlockHeader* header) {
  BlockHeader* next;
  std::memcpy(&next, PayloadOf(header), sizeof next);
  return next;
}
void SetNextFree(BlockHeader* header, BlockHeader* next) { std::memcpy(PayloadOf(header), &next, sizeof next); }

char* MapChunk() {
  void* chunk = platform::MapHugePages(kChunkSize);
  if (!chunk) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    FatalError("Allocate - HeapAlloc failed %s, for size %d", LastErrorName(), static_cast<int32_t>(kChunkSize));
  }
  return static_cast<char*>(chunk);
}

[[gnu::noinline]] void StartChunk() {
  chunkNext = MapChunk();
  chunkEnd = chunkNext + kChunkSize;
  chunks.push_back(chunkNext);
}

BlockHeader* NewSmallBlock(uint32_t total) {
  uint32_t size = CutSize(total);
  if (chunkEnd - chunkNext < static_cast<ptrdiff_t>(size)) StartChunk();
  auto* header = reinterpret_cast<BlockHeader*>(chunkNext);
  chunkNext += size;
  header->total = total;
  header->mark = unmarkedMark;
  return header;
}

// A small block from its exact-size free list, or cut anew from the chunks. Released
// blocks lie scattered over the heap, so reading a block's link is a cache miss that
// the evaluator would wait for; the next block of the list is fetched ahead, while the
// evaluator works, for the next allocation of this size.
inline void* TakeSmallBlock(uint32_t total) {
  stats.allocCount++;
  stats.allocBytes += total;
  BlockHeader* header = freeLists[total - 1];
  if (!header) return PayloadOf(NewSmallBlock(total));
  BlockHeader* next = NextFree(header);
  freeLists[total - 1] = next;
  if (next) __builtin_prefetch(PayloadOf(next), 1);
  stats.freeCount--;
  stats.freeBytes -= total;
  header->mark = unmarkedMark;
  return PayloadOf(header);
}

// The links of a large block in the live list, allocated in front of its header.
struct LargeLinks {
  BlockHeader* next;
  BlockHeader* previous;
};
constexpr int32_t kLargeLinkSize = static_cast<int32_t>(sizeof(LargeLinks));
LargeLinks* LinksOf(BlockHeader* header) {
  return reinterpret_cast<LargeLinks*>(reinterpret_cast<char*>(header) - kLargeLinkSize);
}

BlockHeader* NewLargeBlock(uint32_t total) {
  auto* links = static_cast<LargeLinks*>(Allocate(static_cast<int32_t>(PhysicalSize(total)) + kLargeLinkSize));
  auto* header = reinterpret_cast<BlockHeader*>(links + 1);
  header->total = total;
  header->mark = unmarkedMark;
  links->next = largeBlocks;
  links->previous = nullptr;
  if (largeBlocks) LinksOf(largeBlocks)->previous = header;
  largeBlocks = header;
  return header;
}

void PushFree(BlockHeader* header) {
  uint32_t total = header->total;
  header->mark = kFreeMark;
  SetNextFree(header, freeLists[total - 1]);
  freeLists[total - 1] = header;
}

void ReleaseSmallBlock(BlockHeader* header) {
  PushFree(header);
  uint32_t total = header->total;
  stats.freeBytes += total;
  stats.freeCount++;
  stats.allocBytes -= total;
  stats.allocCount--;
}

void ReleaseLargeBlock(BlockHeader* header) {
  LargeLinks* links = LinksOf(header);
  if (links->previous)
    LinksOf(links->previous)->next = links->next;
  else
    largeBlocks = links->next;
  if (links->next) LinksOf(links->next)->previous = links->previous;
  stats.externalBytes -= header->total;
  stats.externalCount--;
  Deallocate(links);
}

// After a collection a limit with less than one step of headroom grows by a step, and
// every limit is then at least twice what survived. With fixed steps alone, a heap whose
// live data keeps growing would be marked whole every step, and the cost of a run would
// grow with the square of its live data; with the doubling only when headroom fell
// below a step, a collection that freed a little more than a step left the limit where
// it was, and the next one marked the whole heap again for that little room.
void CollectAndRaiseLimits() {
  GarbageCollect();
  if (stats.smallLimit - stats.allocBytes < kSmallLimitStep) stats.smallLimit += kSmallLimitStep;
  if (stats.largeLimit - stats.externalBytes < kLargeLimitStep) stats.largeLimit += kLargeLimitStep;
  stats.smallLimit = std::max(stats.smallLimit, 2 * stats.allocBytes);
  stats.largeLimit = std::max(stats.largeLimit, 2 * stats.externalBytes);
}

// Marking works from an explicit stack, so no shape of data (long lists, deep
// nesting, long environment chains) can deepen the native stack. A value is marked
// the moment it is reached and only what holds further values goes on the stack: the
// cell chain of a tuple is one entry, walked in a loop, and an Lv's value is followed
// at once, so marking a long tuple touches each block once and keeps the stack short.
struct MarkWork {
  enum Kind { kValue, kCells, kEnvironment, kCamNode } kind;
  void* item;
};
std::vector<MarkWork> markStack;
bool marking = false;

// Sets the mark of a block not yet marked and answers whether it was unmarked
// (permanent blocks count as marked).
bool MarkNew(void* payload) {
  BlockHeader* header = HeaderOf(payload);
  if (header->mark != unmarkedMark) return false;
  header->mark = liveMark;
  return true;
}

void PushValue(RV value) {
  if (!value) ExecError("MarkRV of 0");
  markStack.push_back({MarkWork::kValue, value});
}

void MarkValue(RV value) {
  while (true) {
    if (!value) ExecError("MarkRV of 0");
    if (!MarkNew(value)) return;
    int32_t type = value->type;
    switch (type) {
      case NUM_RV:
      case REF_RV:
      case STRING_RV:
      case DATE_RV:
      case TIME_RV:
      case I64_RV:
      case UNDEF_RV:
      case DUMMY_RV:
        return;
      case LV_RV:
        value = AsLv(value)->held;
        continue;
      case TUPLE_RV:
        if (Cell* first = AsTuple(value)->first) markStack.push_back({MarkWork::kCells, first});
        return;
      case LAMBDA_RV:
        if (Binding* environment = AsLambda(value)->environment)
          markStack.push_back({MarkWork::kEnvironment, environment});
        return;
      case RES_RV:
        value = static_cast<ResValue*>(value)->carried;
        if (!value) return;
        continue;
      case CAM_RV:
        if (CamNode* root = static_cast<CamValue*>(value)->root)
          markStack.push_back({MarkWork::kCamNode, root});
        return;
      case ARRAY_RV: {
        ArrayValue* array = AsArray(value);
        Lv* slots = ArraySlots(array);
        for (int32_t i = 0; i < array->count; i++)
          if (slots[i]) PushValue(slots[i]);
        return;
      }
      default:
        if (type < 1 || type > ARRAY_RV || type == UNKNOWN38_RV || type == UNKNOWN45_RV ||
            type == UNKNOWN48_RV) {
          OutputFormat("Unknown type %d in MarkRV\r\n", type);
          ExecError("Unknown type %d in MarkRV", type);
        }
        if (ValueMarker marker = valueMarkers[type]) marker(value);
        return;
    }
  }
}

void MarkCells(Cell* cell) {
  for (; cell; cell = cell->next) {
    MarkNew(cell);
    MarkValue(cell->lv);
  }
}

// A marked binding's rest of chain is marked (or queued) already: chains only grow at the head.
void MarkBindings(Binding* binding) {
  for (; binding && MarkNew(binding); binding = binding->next) MarkValue(binding->lv);
}

void MarkCamNodes(CamNode* node) {
  for (; node; node = node->second) {
    MarkNew(node);
    MarkValue(node->key);
    MarkValue(node->data);
    if (node->first) markStack.push_back({MarkWork::kCamNode, node->first});
  }
}

void DrainMarkStack() {
  if (marking) return;
  marking = true;
  while (!markStack.empty()) {
    MarkWork work = markStack.back();
    markStack.pop_back();
    switch (work.kind) {
      case MarkWork::kValue: MarkValue(static_cast<RV>(work.item)); break;
      case MarkWork::kCells: MarkCells(static_cast<Cell*>(work.item)); break;
      case MarkWork::kEnvironment: MarkBindings(static_cast<Binding*>(work.item)); break;
      case MarkWork::kCamNode: MarkCamNodes(static_cast<CamNode*>(work.item)); break;
    }
  }
  marking = false;
}

}  // namespace

void SetCompiling(bool on) { compiling = on; }
bool IsCompiling() { return compiling; }
void SetInterpreterThread() { interpreterThread = std::this_thread::get_id(); }
void SetCollectOnEveryAllocation(bool on) { collectOnEveryAllocation = on; }
void AddRootMarker(RootMarker marker) { rootMarkers.push_back(marker); }
void SetValueMarker(int32_t type, ValueMarker marker) { valueMarkers[type] = marker; }
HeapStatistics GetHeapStatistics() { return stats; }

namespace {

// Every allocation but a recycled or newly cut small block while no collection is due.
[[gnu::noinline]] void* AllocSlowly(int32_t size) {
  if (size < 4) FatalError("Alloc size %d < 4", size);
  uint32_t total = static_cast<uint32_t>(size) + kCountedHeaderSize;
  if (compiling) {
    auto* header = static_cast<BlockHeader*>(Allocate(static_cast<int32_t>(PhysicalSize(total))));
    header->total = total;
    header->mark = kPermanentMark;
    return PayloadOf(header);
  }
  if (collectOnEveryAllocation || stats.allocBytes > stats.smallLimit ||
      stats.externalBytes > stats.largeLimit)
    CollectAndRaiseLimits();
  if (total > kSmallBlockLimit) {
    stats.externalCount++;
    stats.externalBytes += total;
    return PayloadOf(NewLargeBlock(total));
  }
  return TakeSmallBlock(total);
}

}  // namespace

void* Alloc(int32_t size) {
  uint32_t total = static_cast<uint32_t>(size) + kCountedHeaderSize;
  if (size < 4 || total > kSmallBlockLimit || compiling || collectOnEveryAllocation ||
      stats.allocBytes > stats.smallLimit || stats.externalBytes > stats.largeLimit)
    return AllocSlowly(size);
  return TakeSmallBlock(total);
}

void GcFree(void* payload) {
  BlockHeader* header = HeaderOf(payload);
  if (header->total > kSmallBlockLimit)
    ReleaseLargeBlock(header);
  else
    ReleaseSmallBlock(header);
}

void GcMark(void* payload) { MarkNew(payload); }
bool GcIsMarked(void* payload) { return HeaderOf(payload)->mark != unmarkedMark; }

void MarkRV(RV value) {
  PushValue(value);
  DrainMarkStack();
}

void MarkEnvironment(Binding* environment) {
  MarkBindings(environment);
  DrainMarkStack();
}

void GcSweep() {
  int64_t releasedBytes = 0;
  int64_t releasedCount = 0;
  for (char* chunk : chunks) {
    char* end = chunk + kChunkSize;
    for (char* at = chunk; end - at >= kBlockHeaderSize;) {
      auto* header = reinterpret_cast<BlockHeader*>(at);
      uint32_t total = header->total;
      if (total == 0) break;
      if (header->mark == unmarkedMark) {
        PushFree(header);
        releasedBytes += total;
        releasedCount++;
      }
      at += CutSize(total);
    }
  }
  stats.freeBytes += releasedBytes;
  stats.freeCount += releasedCount;
  stats.allocBytes -= releasedBytes;
  stats.allocCount -= releasedCount;
  for (BlockHeader* header = largeBlocks; header;) {
    BlockHeader* next = LinksOf(header)->next;
    if (header->mark == unmarkedMark) ReleaseLargeBlock(header);
    header = next;
  }
  std::swap(liveMark, unmarkedMark);
}

void GarbageCollect() {
  if (std::this_thread::get_id() != interpreterThread)
    ExecError("Garbage collect called from wrong thread");
  MarkEnvironment(CurrentEnvironment);
  ForEachSavedEnvironment(MarkEnvironment);
  ForEachProtected(MarkRV);
  for (RootMarker marker : rootMarkers) marker();
  GcSweep();
  stats.garbageCount++;
}
