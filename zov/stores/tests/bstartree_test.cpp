/*
 * Checks a tree with 32-bit values: its key order, the bytes of its nodes, splitting, and walks in
 * both directions. The tests add and delete entries in a temporary file, then compare what Forward
 * and Backward collect with the expected pairs, or read fields at fixed offsets. A node takes
 * 131072 bytes and starts with the count of bytes in use, followed by its leftmost child. An entry
 * takes 12 bytes more than its key, and most of the sizes below follow from that.
 */
#include "zov/stores/bstartree.h"

#include <gtest/gtest.h>

#include <random>

#include "zov/stores/tests/storeerror_matchers.h"
#include "zov/stores/tests/tempfolder.h"
#include "zov/stores/tests/walkcheck.h"

namespace {

using Pairs = ::Pairs<int32_t>;

Pairs Forward(BStarTree& tree, std::string_view from, std::string_view to) {
  return Walk<BStarTree, int32_t>(tree, true, from, to);
}

Pairs Backward(BStarTree& tree, std::string_view from, std::string_view to) {
  return Walk<BStarTree, int32_t>(tree, false, from, to);
}

// Expected results are sorted with the tree's own comparison, which is checked separately below,
// so that the two orders can not drift apart.
Pairs Sorted(const Pairs& pairs) { return StableSorted(pairs, BStarKeyCompare); }

// The walks over everything start at the single byte 0x01, which sorts below the letters that
// begin every key here.
const std::string kAll(1, '\x01');
const std::string kEnd(8, '\xff');

TEST(BStarKeyOrder, ComparesLikeAByteStringWithLengthTieBreak) {
  struct Case {
    std::string a, b;
    int order;
  } cases[] = {
      {"abc", "abd", -1},
      {"ab", "abc", -1},
      {"\xe9", "z", 1},                      // bytes are unsigned
      {std::string("a\0b", 3), std::string("a\0c", 3), 0},  // compared up to the zero byte
      {std::string("a\0zz", 4), std::string("a\0b", 3), 1},
      {"", "a", -1},
  };
  for (const Case& c : cases) {
    // Bytes after a zero byte do not count, but the whole length does: a\0zz beats a\0b because 4
    // is more than 3, while two keys of length 3 that differ only after the zero are equal.
    EXPECT_EQ(BStarKeyCompare(c.a, c.b), c.order) << c.a << " " << c.b;
    EXPECT_EQ(BStarKeyCompare(c.b, c.a), -c.order) << c.a << " " << c.b;
  }
  // Two empty keys are an error, not a tie.
  EXPECT_EQ(FailureOf([] { BStarKeyCompare("", ""); }).Text(), "Both Keys are 0 in length");
}

TEST(BStarTree, NewFileHoldsHeaderAndEmptyRoot) {
  TempFolder temp;
  std::string path = temp / "tree.bt";
  { BStarTree tree(path); }
  std::string bytes = ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), 262144u);
  // Two little-endian numbers: 8, then 0x20000 = 131072, the offset of the root.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x08\0\0\0\0\0\x02\0", 8));
  // An empty node already uses 8 bytes, its own header.
  EXPECT_EQ(bytes.substr(131072, 4), std::string("\x08\0\0\0", 4));
  EXPECT_EQ(bytes.find_first_not_of('\0', 131076), std::string::npos);
  EXPECT_EQ(bytes.find_first_not_of('\0', 8), 131072u);
}

TEST(BStarTree, KeyLengthLimits) {
  TempFolder temp;
  BStarTree tree(temp / "t");
  tree.Add(std::string(1011, 'k'), 1);
  StoreError error = FailureOf([&] { tree.Add(std::string(1012, 'k'), 1); });
  EXPECT_EQ(error.Text(), "badd key too large size = 1012, max size allowed = 1011");
  EXPECT_TRUE(error.NamesOperand());
  // An empty key is refused as well; the walk below shows that neither refused key was stored.
  EXPECT_TRUE(FailureOf([&] { tree.Add("", 1); }).NamesOperand());
  EXPECT_EQ(Forward(tree, kAll, kEnd), (Pairs{{std::string(1011, 'k'), 1}}));
}

TEST(BStarTree, DuplicatesZeroValuesAndEarlyStop) {
  TempFolder temp;
  std::string path = temp / "t";
  BStarTree tree(path);
  tree.Add("pear", 2);
  tree.Add("apple", 5);
  tree.Add("pear", 1);
  // An entry with value 0 is accepted but walks pass over it: "fig" lies between "b" and "o", yet
  // that range comes back empty.
  tree.Add("fig", 0);
  EXPECT_EQ(Forward(tree, "pear", "pear"), (Pairs{{"pear", 2}, {"pear", 1}}));
  EXPECT_EQ(Backward(tree, "a", "z"), (Pairs{{"pear", 1}, {"pear", 2}, {"apple", 5}}));
  EXPECT_EQ(Forward(tree, "b", "o"), Pairs{});

  std::string before = ReadWholeFile(path);
  // Key and value must both match; a miss answers false and leaves the file unchanged to the byte.
  EXPECT_FALSE(tree.Delete("pear", 3));
  EXPECT_EQ(ReadWholeFile(path), before);

  int calls = 0;
  auto stop = [&](std::string_view, int32_t) { return ++calls, false; };
  tree.WalkForward("a", "z", stop);
  tree.WalkBackward("a", "z", stop);
  EXPECT_EQ(calls, 2);
}

TEST(BStarTree, SplitPutsSiblingAndNewRootAtTheEnd) {
  TempFolder temp;
  std::string path = temp / "t";
  BStarTree tree(path);
  // Entries of 1023 bytes: the 128th leaves less than 1023 bytes free and splits the root.
  for (int i = 0; i < 127; ++i) tree.Add(std::string(1007, 'k') + std::to_string(1000 + i), i + 1);
  // 127 * 1023 = 129921 bytes leave 1143 of the 131064 behind the node's header, so there is no
  // split yet.
  EXPECT_EQ(FileBytes(path), 262144);
  tree.Add(std::string(1007, 'k') + "1127", 128);
  std::string bytes = ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), 524288u);
  EXPECT_EQ(U32At(bytes, 4), 393216u);                 // the new root
  EXPECT_EQ(U32At(bytes, 393216), 8u + 1023);          // one entry
  EXPECT_EQ(U32At(bytes, 393216 + 4), 131072u);        // left: the old root
  EXPECT_EQ(U32At(bytes, 393216 + 8 + 4), 262144u);    // right: the new sibling
  // One of the 128 entries moved up into the new root; the two halves share the other 127, and
  // each has its header of 8 bytes.
  EXPECT_EQ(U32At(bytes, 131072) + U32At(bytes, 262144), 2 * 8u + 127 * 1023);
  Pairs all = Forward(tree, kAll, kEnd);
  ASSERT_EQ(all.size(), 128u);
  EXPECT_EQ(all.front().second, 1);
  EXPECT_EQ(all.back().second, 128);
}

TEST(BStarTree, DiagnosticMap) {
  TempFolder temp;
  BStarTree tree(temp / "t");
  tree.Add("beta", 2);
  tree.Add("alpha", 1);
  // The size in the map is 8 for the header, 5 + 12 for "alpha" and 4 + 12 for "beta", 41 in all.
  // Entries are listed in key order, not in the order they were added.
  tree.WriteDiagnosticMap(temp / "btreediagmap.txt");
  EXPECT_EQ(ReadWholeFile(temp / "btreediagmap.txt"),
            "Examining Node at offset 131072, size = 41\r\n"
            "alpha, 1\r\n"
            "beta, 2\r\n"
            "Finished with Node at offset 131072\r\n");
}

TEST(BStarTree, SecondOpenIsRefusedAndReopenKeepsEntries) {
  TempFolder temp;
  std::string path = temp / "t";
  {
    BStarTree tree(path);
    tree.Add("kept", 7);
    StoreError error = FailureOf([&] { BStarTree again(path); });
    EXPECT_EQ(error.Text(), "bopen can not open file " + path + " because ");
    EXPECT_EQ(error.Error(), 32u);
  }
  BStarTree tree(path);
  EXPECT_EQ(Forward(tree, "a", "z"), (Pairs{{"kept", 7}}));
}

TEST(BStarTree, EmptiedAndRefilledTreeStaysOrdered) {
  TempFolder temp;
  BStarTree tree(temp / "t");
  Pairs input;
  // About 249000 bytes of entries, more than one node holds, so the tree must split. Numbers
  // compare as text, so among the keys of one letter 104 comes before 26 and the input is not in
  // key order.
  for (int i = 0; i < 600; ++i) input.emplace_back(std::string(400, 'a' + i % 26) + std::to_string(i), i + 1);
  for (const auto& [key, value] : input) tree.Add(key, value);
  // A fixed seed repeats the same order of deletions and additions on each run.
  std::mt19937 random(3);
  Pairs shuffled = input;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  for (const auto& [key, value] : shuffled) ASSERT_TRUE(tree.Delete(key, value));
  // Nodes that have lost all their entries must not stop or mislead a walk in either direction,
  // nor the additions that follow.
  EXPECT_EQ(Forward(tree, kAll, kEnd), Pairs{});
  EXPECT_EQ(Backward(tree, kAll, kEnd), Pairs{});
  for (const auto& [key, value] : shuffled) tree.Add(key, value);
  EXPECT_EQ(Forward(tree, kAll, kEnd), Sorted(input));
  EXPECT_EQ(Backward(tree, kAll, kEnd), Reversed(Sorted(input)));
}

}  // namespace
