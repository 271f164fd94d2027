// The heap's statistics (the counters that memorydata reports) after a known script,
// from a fresh heap, so the numbers do not depend on what other tests did first. They
// count blocks and bytes in the language's own measure: how blocks are laid out in
// memory must not change any of them.
#include <gtest/gtest.h>

#include "zov/core/heap.h"
#include "zov/core/tests/zov_test_support.h"

namespace {

TEST(HeapStatistics, KnownScriptCountsAsBefore) {
  RunScript(
      "let rec make d = d = 0 -> (0, 0) | (make (d - 1), make (d - 1)) in "
      "let rec walk (t, d) = d = 0 -> 1 | 1 + walk (t 0, d - 1) + walk (t 1, d - 1) in "
      "let s = \"\" and t = () in "
      "valof (for i = 1 to 3000 in (s := s . \"x\"; t := t aug 2.5); res (walk (make 12, 12), s, t))");
  HeapStatistics stats = GetHeapStatistics();
  EXPECT_EQ(stats.allocBytes, 1014928);
  EXPECT_EQ(stats.allocCount, 30361);
  EXPECT_EQ(stats.externalBytes, 35805);
  EXPECT_EQ(stats.externalCount, 2);
  EXPECT_EQ(stats.freeBytes, 197102);
  EXPECT_EQ(stats.freeCount, 3491);
  EXPECT_EQ(stats.garbageCount, 1);
  EXPECT_EQ(stats.smallLimit, 1541920);
  EXPECT_EQ(stats.largeLimit, 5000000);
}

}  // namespace
