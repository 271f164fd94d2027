// The value heap: exact-size recycling, collection from roots, limits and statistics.
#include <gtest/gtest.h>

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

TEST(Heap, CollectionKeepsRootsAndReleasesGarbage) {
  RV kept = Protect(MakeTuple());
  AppendValue(kept, MakeString("kept"));
  MakeString("garbage");
  GarbageCollect();
  EXPECT_FALSE(GcIsMarked(kept));  // marks are cleared by the sweep
  EXPECT_STREQ(StringText(TupleItem(kept, 0)->held), "kept");
  Pop();
}

TEST(Heap, ShortStringsTriggerCollectionByBytes) {
  HeapStatistics before = GetHeapStatistics();
  for (int i = 0; i < 100000; i++) MakeString("some short text");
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

TEST(Heap, CollectingOnEveryAllocationKeepsAProtectedTupleBeingBuilt) {
  SetCollectOnEveryAllocation(true);
  RV tuple = Protect(MakeTuple());
  for (int i = 0; i < 50; i++) AppendValue(tuple, MakeInteger(i));
  SetCollectOnEveryAllocation(false);
  for (int i = 0; i < 50; i++) EXPECT_EQ(IntegerOf(TupleItem(tuple, i)->held), i);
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
