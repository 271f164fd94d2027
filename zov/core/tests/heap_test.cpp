// The value heap: exact-size recycling, collection from roots, limits and statistics.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "zov/core/heap.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/core/value.h"

namespace {

// The largest request whose block (16-byte header included) is still recycled by size.
constexpr int32_t kLargestSmallRequest = 496;

TEST(Heap, SmallBlocksAreRecycledByExactSize) {
  void* block = Alloc(kLargestSmallRequest);
  HeapStatistics before = GetHeapStatistics();
  GcFree(block);
  HeapStatistics freed = GetHeapStatistics();
  EXPECT_EQ(freed.freeCount, before.freeCount + 1);
  EXPECT_EQ(freed.allocBytes, before.allocBytes - kSmallBlockLimit);
  EXPECT_EQ(Alloc(kLargestSmallRequest), block);
  EXPECT_EQ(GetHeapStatistics().freeCount, before.freeCount);
}

TEST(Heap, LargerBlocksGoBackToThePlainAllocator) {
  HeapStatistics before = GetHeapStatistics();
  void* block = Alloc(kLargestSmallRequest + 1);
  EXPECT_EQ(GetHeapStatistics().externalCount, before.externalCount + 1);
  EXPECT_EQ(GetHeapStatistics().externalBytes, before.externalBytes + kSmallBlockLimit + 1);
  GcFree(block);
  EXPECT_EQ(GetHeapStatistics().externalCount, before.externalCount);
  EXPECT_EQ(GetHeapStatistics().freeCount, before.freeCount);
}

TEST(Heap, StatisticsCountASixteenByteHeaderPerBlock) {
  struct Row {
    const char* what;
    RV (*make)();
    int64_t counted;
  };
  const Row rows[] = {
      {"dummy", [] { return MakeDummy(); }, 4 + 16},
      {"integer", [] { return MakeInteger(7); }, 8 + 16},
      {"numeric", [] { return MakeNumeric(7.5); }, 16 + 16},
      {"string", [] { return MakeString("abc"); }, 8 + 16},
      {"lv", [] { return static_cast<RV>(MakeLv(UnitValue)); }, 16 + 16},
  };
  for (const Row& row : rows) {
    HeapStatistics before = GetHeapStatistics();
    row.make();
    HeapStatistics after = GetHeapStatistics();
    EXPECT_EQ(after.allocBytes - before.allocBytes, row.counted) << row.what;
    EXPECT_EQ(after.allocCount - before.allocCount, 1) << row.what;
  }
}

// A released small block keeps its free-list link in its payload: the link must fit in
// the smallest block and must not reach the next block's header, or the sweep's walk
// of the chunks and the neighbours' values would be corrupted.
TEST(Heap, ReleasedSmallestBlocksLeaveTheirNeighboursIntact) {
  GarbageCollect();
  RV kept = Protect(MakeTuple());
  for (int32_t i = 0; i < 2000; i++) {
    AppendValue(kept, MakeDummy());
    MakeDummy();
    AppendValue(kept, MakeInteger(i));
  }
  GarbageCollect();
  for (int32_t i = 0; i < 2000; i++) MakeDummy();
  GarbageCollect();
  GarbageCollect();
  for (int32_t i = 0; i < 2000; i++) {
    ASSERT_EQ(ItemValue(kept, 2 * i)->type, DUMMY_RV) << i;
    ASSERT_EQ(IntegerOf(ItemValue(kept, 2 * i + 1)), i) << i;
  }
  Pop();
}

TEST(Heap, StringLengthHoldsForFreshAndRecycledBlocksOfEverySize) {
  // 491 characters make the largest small block (512 bytes); 492 the smallest large one.
  for (int32_t length : {0, 1, 3, 4, 11, 12, 100, 490, 491, 492, 1000}) {
    std::string text(static_cast<size_t>(length), 'x');
    RV fresh = MakeStringN(text.data(), length);
    EXPECT_EQ(StringLength(fresh), length);
    GcFree(fresh);
    RV recycled = MakeStringN(text.data(), length);
    EXPECT_EQ(StringLength(recycled), length);
    EXPECT_EQ(std::string(StringText(recycled), static_cast<size_t>(length)), text);
  }
}

// Past its first chunk the heap takes chunks that a helper thread made ready: a chunk
// handed out twice, or one handed out while the helper still writes to it, would put two
// runs of blocks on the same memory, and values kept across it would change.
TEST(Heap, LiveValuesSpreadOverManyChunksKeepTheirContents) {
  GarbageCollect();
  RV kept = Protect(MakeTuple());
  constexpr int32_t kCount = 300000;  // over 16 MB of blocks with their garbage
  for (int32_t i = 0; i < kCount; i++) {
    AppendValue(kept, MakeInteger(i));
    MakeString("garbage between the kept blocks");
  }
  GarbageCollect();
  for (int32_t i = 0; i < kCount; i++) ASSERT_EQ(IntegerOf(ItemValue(kept, i)), i) << i;
  Pop();
}

TEST(Heap, CollectionKeepsRootsAndReleasesGarbage) {
  RV kept = Protect(MakeTuple());
  AppendValue(kept, MakeString("kept"));
  MakeString("garbage");
  GarbageCollect();
  EXPECT_FALSE(GcIsMarked(kept));  // marks are cleared by the sweep
  EXPECT_STREQ(StringText(ItemValue(kept, 0)), "kept");
  Pop();
}

// What "marked" means alternates between collections, so survivors need no clearing:
// blocks made after a collection, reachable only through survivors, must still be
// found by the next one, and garbage made between collections must be released.
TEST(Heap, SurvivorsAndNewBlocksAreMarkedAgainByEveryCollection) {
  RV kept = Protect(MakeTuple());
  for (int32_t round = 0; round < 5; round++) {
    AppendValue(kept, MakeInteger(round));
    RV garbage = MakeString("left for the collector");
    GarbageCollect();
    EXPECT_TRUE(GcIsMarked(garbage)) << round;  // released: a block on a free list counts as marked
    EXPECT_FALSE(GcIsMarked(ItemValue(kept, round)));
    for (int32_t i = 0; i < 100; i++) MakeInteger(-1);
    for (int32_t i = 0; i <= round; i++) ASSERT_EQ(IntegerOf(ItemValue(kept, i)), i) << round;
  }
  Pop();
}

// Small blocks keep their marks in their chunk's map; large, compile-time and shared
// blocks in their header. A collection must keep both kinds while reachable, release
// large garbage made beside them, and never release or change a permanent block.
TEST(Heap, BlocksWithAndWithoutHeadersAreCollectedSideBySide) {
  SetCompiling(true);
  RV literal = MakeString("made while compiling");
  SetCompiling(false);
  const std::string longText(600, 'y');
  GarbageCollect();
  RV kept = Protect(MakeTuple());
  AppendValue(kept, MakeStringN(longText.data(), 600));
  AppendValue(kept, literal);
  AppendValue(kept, IntegerResult(7));
  AppendValue(kept, MakeInteger(100000));
  HeapStatistics before = GetHeapStatistics();
  MakeStringN(longText.data(), 600);
  for (int32_t round = 0; round < 3; round++) GarbageCollect();
  EXPECT_EQ(GetHeapStatistics().externalCount, before.externalCount);
  EXPECT_EQ(GetHeapStatistics().externalBytes, before.externalBytes);
  EXPECT_EQ(std::string(StringText(ItemValue(kept, 0)), 600), longText);
  EXPECT_EQ(StringLength(ItemValue(kept, 0)), 600);
  EXPECT_STREQ(StringText(ItemValue(kept, 1)), "made while compiling");
  EXPECT_TRUE(IsPermanentBlock(literal));
  EXPECT_EQ(IntegerOf(ItemValue(kept, 2)), 7);
  EXPECT_EQ(IntegerOf(ItemValue(kept, 3)), 100000);
  EXPECT_FALSE(IsPermanentBlock(ItemValue(kept, 3)));
  Pop();
}

TEST(Heap, ShortStringsTriggerCollectionByBytes) {
  HeapStatistics before = GetHeapStatistics();
  // Each string counts 36 bytes (header 16, type word 4, 15 characters and the NUL);
  // more than the limit's worth must bring a collection, whatever earlier tests left.
  for (int64_t made = 0; made <= before.smallLimit; made += 36) MakeString("some short text");
  HeapStatistics after = GetHeapStatistics();
  EXPECT_GT(after.garbageCount, before.garbageCount);
  EXPECT_GT(after.freeCount, 0);
}

TEST(Heap, LimitGrowsToTwiceWhatSurvivesACollection) {
  // With the garbage of earlier work gone, everything made here stays alive, so the
  // collection that the limit brings finds nothing to release and must raise the limit.
  GarbageCollect();
  RV kept = Protect(MakeTuple());
  auto keepOne = [&] { AppendValue(kept, MakeString("a string kept alive by the tuple")); };
  while (GetHeapStatistics().allocBytes < 4000000) keepOne();
  int64_t collections = GetHeapStatistics().garbageCount;
  while (GetHeapStatistics().garbageCount == collections) keepOne();
  // Right after that collection: what survived is allocBytes less the few blocks of the
  // append that brought it.
  HeapStatistics after = GetHeapStatistics();
  EXPECT_GE(after.smallLimit, 2 * (after.allocBytes - 3 * kSmallBlockLimit));
  Pop();
}

TEST(Heap, EveryCollectionLeavesTheLimitAtTwiceWhatSurvived) {
  // Half of what is made here stays alive, so collections free part of the heap and
  // may leave more than a step of room; the limit must still be twice what survived,
  // or the next collection would mark the whole live heap again for that little room.
  GarbageCollect();
  RV kept = Protect(MakeTuple());
  int64_t seen = GetHeapStatistics().garbageCount;
  for (int32_t collections = 0; collections < 4;) {
    AppendValue(kept, MakeString("a string kept alive by the tuple"));
    MakeString("a string left for the collector");
    HeapStatistics now = GetHeapStatistics();
    if (now.garbageCount == seen) continue;
    seen = now.garbageCount;
    collections++;
    EXPECT_GE(now.smallLimit, 2 * (now.allocBytes - 4 * kSmallBlockLimit)) << "collection " << collections;
  }
  Pop();
}

TEST(Heap, ValueHeldByALambdasEnvironmentSurvives) {
  Lv lv = MakeLv(MakeString("captured"));
  Protect(lv);
  auto* binding = static_cast<Binding*>(Alloc(sizeof(Binding)));
  binding->next = nullptr;
  binding->symbol = nullptr;
  binding->lv = lv;
  Pop();
  auto* lambda = AsLambda(Protect(NewLambdaBlock()));
  lambda->environment = binding;
  GarbageCollect();
  GarbageCollect();
  EXPECT_STREQ(StringText(lambda->environment->lv->held), "captured");
  Pop();
}

// A call gives back its parameters' bindings and the cells it made for them when it ends:
// a recursion a thousand calls deep that hands no cell out leaves nothing to collect.
TEST(Heap, CallsThatHandNoCellOutLeaveNoGarbage) {
  HeapStatistics before = GetHeapStatistics();
  RunScript("let rec down n = n = 0 -> 0 | down (n - 1) in down 1000");
  HeapStatistics after = GetHeapStatistics();
  ASSERT_EQ(after.garbageCount, before.garbageCount);
  EXPECT_LT(after.allocCount - before.allocCount, 20);
}

TEST(Heap, CollectingOnEveryAllocationKeepsAProtectedTupleBeingBuilt) {
  SetCollectOnEveryAllocation(true);
  RV tuple = Protect(MakeTuple());
  for (int i = 0; i < 50; i++) AppendValue(tuple, MakeInteger(i));
  SetCollectOnEveryAllocation(false);
  for (int i = 0; i < 50; i++) EXPECT_EQ(IntegerOf(ItemValue(tuple, i)), i);
  Pop();
}

TEST(Heap, MarkingADeepChainDoesNotRecurse) {
  RV value = MakeInteger(0);
  Protect(value);
  for (int i = 0; i < 100000; i++) {
    RV inner = Protect(MakeTuple());
    AugTuple(inner, MakeLv(value));
    Pop();
    Pop();
    value = Protect(inner);
  }
  GarbageCollect();
  Pop();
}

// Lowers the process's limit on virtual memory to 512 MB above what it uses (far below the
// heap's usual reservation), keeps values over several reserved ranges and exits with 0
// when they kept their contents.
[[noreturn]] void KeepValuesUnderAVirtualMemoryLimit() {
  long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm || std::fscanf(statm, "%ld", &pages) != 1) std::exit(2);
  std::fclose(statm);
  rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{512} << 20);
  rlimit both = {limit, limit};
  if (setrlimit(RLIMIT_AS, &both) != 0) std::exit(3);
  RV kept = Protect(MakeTuple());
  constexpr int32_t kCount = 300000;
  for (int32_t i = 0; i < kCount; i++) {
    AppendValue(kept, MakeInteger(i));
    MakeString("garbage between the kept blocks");
  }
  GarbageCollect();
  for (int32_t i = 0; i < kCount; i++)
    if (IntegerOf(ItemValue(kept, i)) != i) std::exit(4);
  std::exit(0);
}

// Where the heap's usual reservation is refused, it reserves address ranges as it grows:
// values spread over several ranges must be found by marking, kept by the sweep and keep
// their contents. Runs in a fresh process, whose heap has reserved nothing yet.
TEST(HeapDeathTest, UnderAVirtualMemoryLimitTheHeapGrowsOverSeveralRanges) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(KeepValuesUnderAVirtualMemoryLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(HeapDeathTest, RequestBelowFourBytesIsFatal) {
  EXPECT_EXIT(Alloc(3), ::testing::ExitedWithCode(1), "Alloc size 3 < 4");
}

TEST(HeapDeathTest, CollectionFromAnotherThreadIsARunTimeError) {
  EXPECT_EXIT(
      {
        std::thread other([] { GarbageCollect(); });
        other.join();
      },
      ::testing::ExitedWithCode(1), "Garbage collect called from wrong thread");
}

TEST(HeapDeathTest, UnknownTypeWhileMarking) {
  EXPECT_EXIT(
      {
        RV odd = MakeDummy();
        odd->type = 45;
        MarkRV(odd);
      },
      ::testing::ExitedWithCode(1), "Unknown type 45 in MarkRV");
}

}  // namespace
