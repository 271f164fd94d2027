// Large random trees: the walks equal the input stably sorted in the tree's own key order,
// before and after deleting a random half, and again after the file is reopened.
#include <gtest/gtest.h>

#include <memory>

#include "zov/stores/b64tree.h"
#include "zov/stores/bstartree.h"
#include "zov/stores/tests/tempfolder.h"
#include "zov/stores/tests/walkcheck.h"

namespace {

// Runs one set of checks for either tree type. All expected results come from the input alone:
// sorted with the tree's own comparison, filtered, or reversed. lowest and highest must enclose
// every generated key, since the full walks are compared with all entries.
template <typename Tree, typename Value, typename Compare>
void CheckWalks(size_t max_key, Value scale, Compare compare, const std::string& lowest) {
  TempFolder temp;
  std::string path = temp / "tree";
  auto tree = std::make_unique<Tree>(path);
  const std::string highest(8, '\xff');
  Pairs<Value> input = RandomPairs<Value>(WalkEntries(), max_key, scale, 1);
  for (const auto& [key, value] : input) tree->Add(key, value);
  // About four entries share each key (200000 entries draw from 50001 keys), so the stable sort
  // also requires equal keys to come back in the order they were added.
  Pairs<Value> sorted = StableSorted(input, compare);
  ASSERT_EQ((Walk<Tree, Value>(*tree, true, lowest, highest)), sorted);
  ASSERT_EQ((Walk<Tree, Value>(*tree, false, lowest, highest)), Reversed(sorted));

  Pairs<Value> doomed, kept;
  SplitHalf(input, 2, doomed, kept);
  // Keys repeat but values do not, so key and value together name exactly one entry.
  for (const auto& [key, value] : doomed) tree->Delete(key, value);
  Pairs<Value> remaining = StableSorted(kept, compare);
  EXPECT_EQ((Walk<Tree, Value>(*tree, true, lowest, highest)), remaining);
  EXPECT_EQ((Walk<Tree, Value>(*tree, false, lowest, highest)), Reversed(remaining));

  // The old tree must be gone before the path is opened again; assigning directly would construct
  // the second while the first still lived.
  tree.reset();
  tree = std::make_unique<Tree>(path);
  Pairs<Value> middle;
  for (const auto& pair : remaining) {
    // Both bounds are inclusive, so a key equal to "h" or "p" belongs to the range.
    if (compare(pair.first, "h") >= 0 && compare(pair.first, "p") <= 0) middle.push_back(pair);
  }
  EXPECT_EQ((Walk<Tree, Value>(*tree, true, "h", "p")), middle);
  EXPECT_EQ((Walk<Tree, Value>(*tree, false, "h", "p")), Reversed(middle));
}

TEST(TreeWalk, BStarTreeWalksEqualTheSortedInput) {
  CheckWalks<BStarTree, int32_t>(14, 1, BStarKeyCompare, std::string(1, '\x01'));
}

TEST(TreeWalk, B64TreeWalksEqualTheSortedInput) {
  // The scale makes even the first value 8589934592, so a value cut to 32 bits would fail the
  // comparison.
  CheckWalks<B64Tree, int64_t>(20, int64_t{1} << 33, B64KeyCompare, "");
}

}  // namespace
