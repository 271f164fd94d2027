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

bool collectOnEveryAllocation = false;
std::thread::id interpreterThread = std::this_thread::get_id();
// Live blocks larger than kSmallBlockLimit, doubly linked; small blocks are found through
// the maps of the chunks they were cut from.
BlockHeader* largeBlocks = nullptr;
// Heads of the free lists: list k holds released small blocks whose total is k + 1. A
// released block keeps the link to the next one in its first 8 bytes.
void* freeLists[kSmallBlockLimit];
// The marks of blocks with a header in the current collection (see heap.h); swapped
// after every sweep.
uint32_t unmarkedMark = 0;
uint32_t liveMark = 1;
// freeBytes and freeCount are not kept here: every small block ever cut is either handed
// out or on a free list, so they follow from what was cut (see GetHeapStatistics).
HeapStatistics stats = {0, 0, 0, 0, 0, 0, 0, kInitialSmallLimit, kInitialLargeLimit};
int64_t cutBytes = 0, cutCount = 0;
std::vector<RootMarker> rootMarkers;
ValueMarker valueMarkers[ARRAY_RV + 1];

void* PayloadOf(BlockHeader* header) { return reinterpret_cast<char*>(header) + kBlockHeaderSize; }

// The bytes a block with a header takes in memory: its header and the requested size.
uint32_t PhysicalSize(uint32_t total) { return total - kCountedHeaderSize + kBlockHeaderSize; }

// Small blocks never go back to the plain allocator (released ones wait on the free
// lists). They are cut from chunks of one huge page each, and every 4 KiB page of a chunk
// holds blocks of one total size only, so a block needs no header: its size is its page's,
// and its two bits (handed out, marked) are those of its first 8-byte granule in the map
// at the start of its chunk. A cell, an Lv or an integer takes only its own bytes.
// Chunks are carved in order from a reserved address range, so an address tells a small
// block from a block with a header. Each chunk is committed whole, aligned to and
// as large as one huge page and, from the second on, advised to use one: it arrives
// zero-filled, and a run that builds tens of megabytes of values takes one page fault per
// chunk instead of one per small page (on a virtual machine those faults cost more than
// building the values).
constexpr size_t kChunkSize = platform::kHugePageSize;
constexpr size_t kPageSize = 4096;
constexpr size_t kPagesPerChunk = kChunkSize / kPageSize;
constexpr size_t kGranuleSize = 8;
constexpr size_t kBitWordsPerChunk = kChunkSize / kGranuleSize / 64;
constexpr size_t kBitWordsPerPage = kPageSize / kGranuleSize / 64;

struct ChunkMap {
  uint64_t handedOut[kBitWordsPerChunk];  // set while a block is in use (not on a free list)
  uint64_t marked[kBitWordsPerChunk];     // set by the collector for a block it reached
  uint16_t pageTotal[kPagesPerChunk];     // total of the page's blocks; 0 until the page is used
};
constexpr size_t kFirstBlockPage = (sizeof(ChunkMap) + kPageSize - 1) / kPageSize;

// One range of 64 GB is all a run normally reserves. Where a limit on the process's
// virtual memory refuses that, ranges are reserved as the heap grows, each about as large
// as all before it (smaller when refused, down to one chunk): the heap takes address space
// only as it needs it and leaves the rest of the limit to the program, and it still grows
// as far as the limit lets it, with a little more work to tell blocks apart.
constexpr size_t kLargestReservation = size_t{64} << 30;
constexpr int32_t kMaxRanges = 64;
struct ChunkRange {
  char* start;
  size_t length;
  size_t used;  // chunks in use: [start, start + used)
};
ChunkRange ranges[kMaxRanges];
int32_t rangeCount = 0;
char* newestChunk = nullptr;
size_t nextPage = kPagesPerChunk;  // of the newest chunk
// The page each block total is being cut from.
char* cutNext[kSmallBlockLimit];
char* cutEnd[kSmallBlockLimit];

bool InRange(const ChunkRange& range, const void* payload) {
  return reinterpret_cast<uintptr_t>(payload) - reinterpret_cast<uintptr_t>(range.start) < range.used;
}
[[gnu::noinline]] bool InLaterRange(const void* payload) {
  for (int32_t i = 1; i < rangeCount; i++)
    if (InRange(ranges[i], payload)) return true;
  return false;
}
bool InChunks(const void* payload) { return InRange(ranges[0], payload) || (rangeCount > 1 && InLaterRange(payload)); }
ChunkMap* MapOf(const void* block) {
  return reinterpret_cast<ChunkMap*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kChunkSize} - 1));
}
size_t GranuleOf(const void* block) { return (reinterpret_cast<uintptr_t>(block) & (kChunkSize - 1)) / kGranuleSize; }
uint64_t BitOf(size_t granule) { return uint64_t{1} << (granule % 64); }
uint32_t TotalOf(const void* block) {
  return MapOf(block)->pageTotal[(reinterpret_cast<uintptr_t>(block) & (kChunkSize - 1)) / kPageSize];
}

void SetHandedOut(void* block) {
  size_t granule = GranuleOf(block);
  MapOf(block)->handedOut[granule / 64] |= BitOf(granule);
}

// Small blocks are cut at multiples of 8 bytes, so every payload is aligned for any value
// field and even the smallest block (a 4-byte request) has room for a free-list link.
uint32_t CutSize(uint32_t total) { return (total - kCountedHeaderSize + 7) & ~7u; }

void* NextFree(void* block) {
  void* next;
  std::memcpy(&next, block, sizeof next);
  return next;
}

void PushFree(void* block, uint32_t total) {
  std::memcpy(block, &freeLists[total - 1], sizeof(void*));
  freeLists[total - 1] = block;
}

[[noreturn]] void ChunkFailed() {
  platform::SetLastError(platform::kErrorNotEnoughMemory);
  FatalError("Allocate - HeapAlloc failed %s, for size %d", LastErrorName(), static_cast<int32_t>(kChunkSize));
}

void ReserveRange() {
  if (rangeCount == kMaxRanges) ChunkFailed();
  if (void* start = platform::ReserveHugePageRange(kLargestReservation)) {
    ranges[rangeCount++] = {static_cast<char*>(start), kLargestReservation, 0};
    return;
  }
  size_t reserved = 0;
  for (int32_t i = 0; i < rangeCount; i++) reserved += ranges[i].length;
  size_t wanted = kChunkSize;
  while (wanted < reserved) wanted *= 2;
  for (size_t length = wanted; length >= kChunkSize; length /= 2) {
    if (void* start = platform::ReserveHugePageRange(length)) {
      ranges[rangeCount++] = {static_cast<char*>(start), length, 0};
      return;
    }
  }
  ChunkFailed();
}

void AddChunk() {
  if (rangeCount == 0 || ranges[rangeCount - 1].used == ranges[rangeCount - 1].length) ReserveRange();
  ChunkRange& range = ranges[rangeCount - 1];
  char* chunk = range.start + range.used;
  // The first chunk stays on small pages: a short script touches a few of them, and
  // neither waits for a whole huge page to be zeroed nor keeps one resident.
  bool first = newestChunk == nullptr;
  if (!(first ? platform::CommitSmallPages(chunk, kChunkSize) : platform::CommitHugePages(chunk, kChunkSize)))
    ChunkFailed();
  range.used += kChunkSize;
  newestChunk = chunk;
  nextPage = kFirstBlockPage;
}

[[gnu::noinline]] void StartPage(uint32_t total) {
  if (nextPage == kPagesPerChunk) AddChunk();
  reinterpret_cast<ChunkMap*>(newestChunk)->pageTotal[nextPage] = static_cast<uint16_t>(total);
  char* page = newestChunk + nextPage * kPageSize;
  nextPage++;
  uint32_t size = CutSize(total);
  cutNext[total - 1] = page;
  cutEnd[total - 1] = page + kPageSize / size * size;
}

void* CutSmallBlock(uint32_t total) {
  if (cutNext[total - 1] == cutEnd[total - 1]) StartPage(total);
  char* block = cutNext[total - 1];
  cutNext[total - 1] += CutSize(total);
  cutBytes += total;
  cutCount++;
  SetHandedOut(block);
  return block;
}

// A small block from its exact-size free list, or cut anew from the chunks. Released
// blocks lie scattered over the heap, so reading a block's link is a cache miss that
// the evaluator would wait for; the next block of the list is fetched ahead, while the
// evaluator works, for the next allocation of this size.
inline void* TakeSmallBlock(uint32_t total) {
  stats.allocCount++;
  stats.allocBytes += total;
  void* block = freeLists[total - 1];
  if (!block) return CutSmallBlock(total);
  void* next = NextFree(block);
  freeLists[total - 1] = next;
  if (next) __builtin_prefetch(next, 1);
  SetHandedOut(block);
  return block;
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

void ReleaseSmallBlock(void* block) {
  uint32_t total = TotalOf(block);
  size_t granule = GranuleOf(block);
  MapOf(block)->handedOut[granule / 64] &= ~BitOf(granule);
  PushFree(block, total);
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
// slots of a tuple are one entry, walked in a loop, and an Lv's value is followed
// at once, so marking a long tuple touches each block once and keeps the stack short.
struct MarkWork {
  enum Kind { kValue, kSlots, kEnvironment, kCamNode } kind;
  void* item;
};
std::vector<MarkWork> markStack;
bool marking = false;

// Sets the mark of a block not yet marked and answers whether it was unmarked
// (permanent blocks count as marked).
bool MarkNew(void* payload) {
  if (InChunks(payload)) {
    size_t granule = GranuleOf(payload);
    uint64_t& word = MapOf(payload)->marked[granule / 64];
    uint64_t bit = BitOf(granule);
    if (word & bit) return false;
    word |= bit;
    return true;
  }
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
        if (AsTuple(value)->slots) markStack.push_back({MarkWork::kSlots, value});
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

// The slots of a tuple: their own block, when they have one, and every element.
void MarkSlots(TupleValue* tuple) {
  RV* slots = tuple->slots;
  if (slots != reinterpret_cast<RV*>(tuple + 1)) MarkNew(slots);
  for (int32_t i = 0; i < tuple->order; i++) MarkValue(slots[i]);
}

// A marked binding's rest of chain is marked (or queued) already: chains only grow at the head.
void MarkBindings(Binding* binding) {
  for (; binding && !Frames.Holds(binding) && MarkNew(binding); binding = binding->next) MarkValue(binding->lv);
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
      case MarkWork::kSlots: MarkSlots(AsTuple(static_cast<RV>(work.item))); break;
      case MarkWork::kEnvironment: MarkBindings(static_cast<Binding*>(work.item)); break;
      case MarkWork::kCamNode: MarkCamNodes(static_cast<CamNode*>(work.item)); break;
    }
  }
  marking = false;
}

// The bindings of the frame stack are roots: each one's value and the chain below it.
void MarkFrames() {
  Frames.ForEach([](FrameBinding* binding) {
    PushValue(binding->lv == &binding->cell ? binding->cell.held : binding->lv);
    if (binding->next) markStack.push_back({MarkWork::kEnvironment, binding->next});
  });
  DrainMarkStack();
}

}  // namespace

bool HeapCompiling = true;
void SetCompiling(bool on) { HeapCompiling = on; }
void SetInterpreterThread() { interpreterThread = std::this_thread::get_id(); }
void SetCollectOnEveryAllocation(bool on) { collectOnEveryAllocation = on; }
void AddRootMarker(RootMarker marker) { rootMarkers.push_back(marker); }
void SetValueMarker(int32_t type, ValueMarker marker) { valueMarkers[type] = marker; }
HeapStatistics GetHeapStatistics() {
  HeapStatistics now = stats;
  now.freeBytes = cutBytes - stats.allocBytes;
  now.freeCount = cutCount - stats.allocCount;
  return now;
}

namespace {

// Every allocation but a recycled or newly cut small block while no collection is due.
[[gnu::noinline]] void* AllocSlowly(int32_t size) {
  if (size < 4) FatalError("Alloc size %d < 4", size);
  uint32_t total = static_cast<uint32_t>(size) + kCountedHeaderSize;
  if (HeapCompiling) {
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
  if (size < 4 || total > kSmallBlockLimit || HeapCompiling || collectOnEveryAllocation ||
      stats.allocBytes > stats.smallLimit || stats.externalBytes > stats.largeLimit)
    return AllocSlowly(size);
  return TakeSmallBlock(total);
}

// A block that is never collected (permanent) is never released either.
void GcFree(void* payload) {
  if (InChunks(payload))
    ReleaseSmallBlock(payload);
  else if (HeaderOf(payload)->total > kSmallBlockLimit)
    ReleaseLargeBlock(HeaderOf(payload));
}

int32_t RequestedSize(const void* payload) {
  uint32_t total = InChunks(payload) ? TotalOf(payload) : HeaderOf(payload)->total;
  return static_cast<int32_t>(total) - kCountedHeaderSize;
}

bool IsPermanentBlock(const void* payload) {
  return !InChunks(payload) && HeaderOf(payload)->mark == kPermanentMark;
}

void GcMark(void* payload) { MarkNew(payload); }

bool GcIsMarked(void* payload) {
  if (InChunks(payload)) {
    size_t granule = GranuleOf(payload);
    const ChunkMap* map = MapOf(payload);
    return !(map->handedOut[granule / 64] & BitOf(granule)) || (map->marked[granule / 64] & BitOf(granule));
  }
  return HeaderOf(payload)->mark != unmarkedMark;
}

void MarkRV(RV value) {
  PushValue(value);
  DrainMarkStack();
}

void MarkEnvironment(Binding* environment) {
  MarkBindings(environment);
  DrainMarkStack();
}

namespace {

// Small blocks are swept 64 granules at a time from the chunk maps: a block handed out
// and not marked is garbage; the sweep touches a garbage block only to link it into its
// free list, and a live one not at all. Every mark is cleared for the next collection.
// Answers the number of blocks released and adds their bytes to releasedBytes.
int64_t SweepChunk(char* chunk, int64_t& releasedBytes) {
  auto* map = reinterpret_cast<ChunkMap*>(chunk);
  size_t pages = chunk == newestChunk ? nextPage : kPagesPerChunk;
  int64_t releasedCount = 0;
  for (size_t page = kFirstBlockPage; page < pages; page++) {
    uint32_t total = map->pageTotal[page];
    int64_t released = 0;
    for (size_t word = page * kBitWordsPerPage; word < (page + 1) * kBitWordsPerPage; word++) {
      uint64_t marked = map->marked[word];
      uint64_t garbage = map->handedOut[word] & ~marked;
      if (marked) map->marked[word] = 0;
      if (!garbage) continue;
      map->handedOut[word] &= ~garbage;
      for (; garbage; garbage &= garbage - 1) {
        size_t granule = word * 64 + static_cast<size_t>(__builtin_ctzll(garbage));
        PushFree(chunk + granule * kGranuleSize, total);
        released++;
      }
    }
    releasedBytes += released * total;
    releasedCount += released;
  }
  return releasedCount;
}

}  // namespace

void GcSweep() {
  int64_t releasedBytes = 0;
  int64_t releasedCount = 0;
  for (int32_t i = 0; i < rangeCount; i++)
    for (char* chunk = ranges[i].start; chunk != ranges[i].start + ranges[i].used; chunk += kChunkSize)
      releasedCount += SweepChunk(chunk, releasedBytes);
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
  MarkFrames();
  ForEachProtected(MarkRV);
  for (RootMarker marker : rootMarkers) marker();
  GcSweep();
  stats.garbageCount++;
}
