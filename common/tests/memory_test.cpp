// The allocator: zero-filled blocks, exact block sizes, the running total.
#include <gtest/gtest.h>

#include <cstring>

#include "common/memory.h"

namespace {

bool AllZero(const void* block, int32_t size) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (int32_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// A request for 0 bytes must still give a non-null block whose size reads back as 0. Sizes 1 and
// 21 show that the size reported is the one asked for, not one rounded up for alignment.
TEST(Memory, AllocateIsZeroFilledAndSized) {
  for (int32_t size : {0, 1, 21, 4096}) {
    void* block = Allocate(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HeapBlockSize(block), size);
    EXPECT_TRUE(AllZero(block, size));
    Deallocate(block);
  }
}

TEST(Memory, ReallocateOfNullIsAZeroedBlock) {
  void* block = Reallocate(nullptr, 40);
  EXPECT_EQ(HeapBlockSize(block), 40);
  EXPECT_TRUE(AllZero(block, 40));
  Deallocate(block);
}

TEST(Memory, GrownBlockKeepsItsBytesAndIsZeroAfterThem) {
  auto* block = static_cast<char*>(Allocate(8));
  std::memcpy(block, "abcdefgh", 8);
  // Dirty the freed memory a shrink leaves behind, then grow past it again.
  block = static_cast<char*>(Reallocate(block, 4));
  // Bytes 4 to 7 may still hold "efgh" from before the shrink; growing must clear them, so
  // everything behind "abcd" is checked.
  block = static_cast<char*>(Reallocate(block, 5000));
  EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
  EXPECT_TRUE(AllZero(block + 4, 4996));
  EXPECT_EQ(HeapBlockSize(block), 5000);
  Deallocate(block);
}

TEST(Memory, RunningTotalFollowsBlocks) {
  // Compared as differences, since blocks from elsewhere in the process may already be counted.
  int32_t before = AllocatedBytes();
  void* a = Allocate(100);
  void* b = Allocate(28);
  EXPECT_EQ(AllocatedBytes() - before, 128);
  b = Reallocate(b, 300);
  // The new size replaces the old one in the total: 100 + 300, not 100 + 28 + 300.
  EXPECT_EQ(AllocatedBytes() - before, 400);
  Deallocate(a);
  Deallocate(b);
  EXPECT_EQ(AllocatedBytes(), before);
}

TEST(Memory, StrDupCopiesIntoAnAllocateBlock) {
  char* copy = StrDup("ledger");
  EXPECT_STREQ(copy, "ledger");
  // Six letters and the terminator.
  EXPECT_EQ(HeapBlockSize(copy), 7);
  Deallocate(copy);
}

}  // namespace
