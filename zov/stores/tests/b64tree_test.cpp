/*
 * Checks a tree with 64-bit values through its own calls and through the bytes it leaves in its
 * file. Entries go in with Add and come back as key and value pairs from Forward and Backward,
 * while Diagnose gives the shape of the nodes. Some tests read the file while the tree is still
 * open, so they also require that a change has reached it by then. An inner block closes a tree
 * before its path is opened again.
 */
#include "zov/stores/b64tree.h"

#include <gtest/gtest.h>

#include "zov/stores/tests/storeerror_matchers.h"
#include "zov/stores/tests/tempfolder.h"
#include "zov/stores/tests/walkcheck.h"

namespace {

using Pairs = ::Pairs<int64_t>;
using Shape = std::vector<std::pair<int64_t, int64_t>>;

Pairs Forward(B64Tree& tree, std::string_view from, std::string_view to) {
  return Walk<B64Tree, int64_t>(tree, true, from, to);
}

// The bounds are given low end first here too; only the result runs from high to low.
Pairs Backward(B64Tree& tree, std::string_view from, std::string_view to) {
  return Walk<B64Tree, int64_t>(tree, false, from, to);
}

const std::string kAll = "";
// Byte 0xff is above every letter and digit, so this bound lies past all the keys used here.
const std::string kEnd(8, '\xff');

TEST(B64KeyOrder, UnsignedBytesThenShorterFirst) {
  struct Case {
    std::string a, b;
    int order;
  } cases[] = {
      {"abc", "abd", -1},
      {"ab", "abc", -1},
      {"\xe9", "z", 1},
      {std::string("a\0b", 3), std::string("a\0c", 3), -1},  // zero bytes are compared too
      {"same", "same", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(B64KeyCompare(c.a, c.b), c.order) << c.a << " " << c.b;
    // Swapping the keys must flip the sign exactly: the byte 0xe9 is 233 and beats 'z' (122),
    // although as a signed char it would be negative and lose.
    EXPECT_EQ(B64KeyCompare(c.b, c.a), -c.order) << c.a << " " << c.b;
  }
}

TEST(B64Tree, NewFileHoldsRootOffsetAndEmptyRoot) {
  TempFolder temp;
  std::string path = temp / "tree.b64";
  {
    B64Tree tree(path);
    EXPECT_EQ(tree.Diagnose(), (Shape{{0, 0}}));
  }
  std::string bytes = ReadWholeFile(path);
  // Two blocks of 262144 bytes: the first holds the root's offset, the second is the root node
  // itself.
  ASSERT_EQ(bytes.size(), 524288u);
  EXPECT_EQ(U64At(bytes, 0), 262144u);
  EXPECT_EQ(bytes.find_first_not_of('\0', 8), std::string::npos);
}

TEST(B64Tree, KeyLengthLimit) {
  TempFolder temp;
  B64Tree tree(temp / "t");
  tree.Add(std::string(128, 'k'), 1);
  StoreError error = FailureOf([&] { tree.Add(std::string(129, 'k'), 1); });
  EXPECT_EQ(error.Text(), "b64add, Maximum Record Size exceeded 129");
  EXPECT_TRUE(error.NamesOperand());
  EXPECT_EQ(Forward(tree, kAll, kEnd), (Pairs{{std::string(128, 'k'), 1}}));
}

TEST(B64Tree, DuplicatesMarkingAndEarlyStop) {
  TempFolder temp;
  std::string path = temp / "t";
  B64Tree tree(path);
  // Values above 32 bits: cut to 32 bits, big + 2 would come back as 2 and fail the walks below.
  const int64_t big = int64_t{1} << 40;
  tree.Add("pear", big + 2);
  tree.Add("apple", 5);
  tree.Add("pear", big + 1);
  tree.Add("plum", 9);
  tree.Add("pear", 3);
  // Equal keys keep the order in which they were added, whatever their values.
  EXPECT_EQ(Forward(tree, "pear", "pear"), (Pairs{{"pear", big + 2}, {"pear", big + 1}, {"pear", 3}}));

  tree.Delete("pear", big + 1);
  EXPECT_EQ(Forward(tree, "a", "z"), (Pairs{{"apple", 5}, {"pear", big + 2}, {"pear", 3}, {"plum", 9}}));
  // The entry stays in the file with its value set to 0.
  std::string bytes = ReadWholeFile(path);
  // The search resumes 4 bytes after the first "pear", so it finds the second one, whose value was
  // big + 1. The value is the 8 bytes just before the key.
  size_t marked = bytes.find("pear", bytes.find("pear") + 4);
  EXPECT_EQ(U64At(bytes, marked - 8), 0u);

  // Value 0 deletes every entry left under the key, here both remaining pears; for a key that is
  // absent, as "fig" below, it does nothing and raises no error.
  tree.Delete("pear", 0);
  EXPECT_EQ(Backward(tree, "a", "z"), (Pairs{{"plum", 9}, {"apple", 5}}));
  tree.Delete("fig", 0);

  int calls = 0;
  auto stop = [&](std::string_view, int64_t) { return ++calls, false; };
  tree.WalkForward("a", "z", stop);
  tree.WalkBackward("a", "z", stop);
  EXPECT_EQ(calls, 2);
}

TEST(B64Tree, RootSplitAndDiagnosis) {
  TempFolder temp;
  std::string path = temp / "t";
  B64Tree tree(path);
  // Entries of 152 bytes: a node of 262128 bytes splits once less than 256 bytes stay free.
  Pairs input;
  for (int i = 0; i < 1723; ++i) input.emplace_back(std::string(124, 'k') + std::to_string(1000 + i), i + 1);
  // All but the last entry: 1722 * 152 = 261744 bytes leave 384 free, so the root is still whole.
  // The 1723rd leaves 232, which is below 256, and splits it into 861 + 861 with one entry moved
  // up.
  for (size_t i = 0; i + 1 < input.size(); ++i) tree.Add(input[i].first, input[i].second);
  EXPECT_EQ(tree.Diagnose(), (Shape{{0, 1722}}));
  EXPECT_EQ(FileBytes(path), 2 * 262144);
  tree.Add(input.back().first, input.back().second);
  EXPECT_EQ(tree.Diagnose(), (Shape{{1, 861}, {1, 861}, {0, 1}}));
  std::string bytes = ReadWholeFile(path);
  EXPECT_EQ(bytes.size(), 4u * 262144);
  EXPECT_EQ(U64At(bytes, 0), 3u * 262144);          // the new root after the new sibling
  EXPECT_EQ(U64At(bytes, 3 * 262144), 262144u);     // its leftmost child: the old root
  EXPECT_EQ(U64At(bytes, 3 * 262144 + 16 + 8), 2u * 262144);
  // A range wholly inside the leftmost subtree, backwards.
  Pairs low(input.begin() + 10, input.begin() + 20);
  EXPECT_EQ(Backward(tree, low.front().first, low.back().first), Reversed(low));
  EXPECT_EQ(Forward(tree, kAll, kEnd), input);
}

TEST(B64Tree, SecondOpenIsRefusedAndReopenKeepsEntries) {
  TempFolder temp;
  std::string path = temp / "t";
  {
    B64Tree tree(path);
    tree.Add("kept", 7);
    // The lock holds within one process too; error 32 is ERROR_SHARING_VIOLATION.
    StoreError error = FailureOf([&] { B64Tree again(path); });
    EXPECT_EQ(error.Text(), "b64open can not open file " + path + " because ");
    EXPECT_EQ(error.Error(), 32u);
  }
  B64Tree tree(path);
  EXPECT_EQ(Forward(tree, "a", "z"), (Pairs{{"kept", 7}}));
}

}  // namespace
