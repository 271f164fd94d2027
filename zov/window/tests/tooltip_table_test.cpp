// The tooltip table's AVL tree: its shape and balance codes after insertions, duplicate and
// negative keys, and look-ups while another thread inserts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "zov/window/tooltip_table.h"

namespace {

TooltipEntry* Entry(int32_t key) {
  auto* entry = new TooltipEntry();
  entry->key = key;
  return entry;
}

// The subtree's height, after checking its order and every node's balance code.
int CheckedHeight(const AvlNode* node, int64_t above, int64_t below) {
  if (!node) return 0;
  EXPECT_GT(node->item->key, above);
  EXPECT_LT(node->item->key, below);
  int left = CheckedHeight(node->left, above, node->item->key);
  int right = CheckedHeight(node->right, node->item->key, below);
  int16_t expected = left > right ? kAvlLeftTaller : left < right ? kAvlRightTaller : kAvlBalanced;
  EXPECT_LE(std::abs(left - right), 1) << "at key " << node->item->key;
  EXPECT_EQ(node->balance, expected) << "at key " << node->item->key;
  return 1 + std::max(left, right);
}

int CheckedHeight(const AvlTree* tree) { return CheckedHeight(tree->root, INT64_MIN, INT64_MAX); }

}  // namespace

TEST(TooltipTable, KeysOneToSevenInOrderMakeAFullTreeRootedAtFour) {
  AvlTree* tree = AvlCreate();
  for (int32_t key = 1; key <= 7; ++key) EXPECT_TRUE(AvlInsert(tree, Entry(key)));
  EXPECT_EQ(tree->count, 7);
  EXPECT_EQ(tree->root->item->key, 4);
  EXPECT_EQ(CheckedHeight(tree), 3);
  AvlDestroy(tree);
}

// Each order needs another rotation to stay balanced: single and double, either side.
TEST(TooltipTable, EveryRotationKeepsOrderAndBalance) {
  const std::vector<std::vector<int32_t>> orders = {
      {3, 2, 1}, {1, 2, 3}, {3, 1, 2}, {1, 3, 2}, {5, 3, 8, 1, 4, 2}, {5, 3, 8, 9, 7, 6}, {10, 5, 15, 3, 7, 6, 8}};
  for (const auto& order : orders) {
    AvlTree* tree = AvlCreate();
    for (int32_t key : order) AvlInsert(tree, Entry(key));
    EXPECT_EQ(tree->count, static_cast<int32_t>(order.size()));
    int height = CheckedHeight(tree);
    EXPECT_LE(height, order.size() <= 3 ? 2 : 3) << "order starting " << order.front();
    for (int32_t key : order) EXPECT_NE(AvlFind(tree, key), nullptr);
    AvlDestroy(tree);
  }
}

TEST(TooltipTable, AnExistingKeyIsRefusedAndAnEmptyTreeFindsNothing) {
  AvlTree* tree = AvlCreate();
  EXPECT_EQ(AvlFind(tree, 5), nullptr);
  TooltipEntry* first = Entry(5);
  ASSERT_TRUE(AvlInsert(tree, first));
  TooltipEntry* second = Entry(5);
  EXPECT_FALSE(AvlInsert(tree, second));
  EXPECT_EQ(tree->count, 1);
  EXPECT_EQ(AvlFind(tree, 5), first);
  delete second;  // a refused item stays the caller's
  AvlDestroy(tree);
}

TEST(TooltipTable, NegativeKeysOrderBeforePositiveOnes) {
  AvlTree* tree = AvlCreate();
  for (int32_t key : {3, -7, 0, -1, INT32_MIN, INT32_MAX}) AvlInsert(tree, Entry(key));
  CheckedHeight(tree);
  // Smaller keys go left: the leftmost node holds the smallest key.
  const AvlNode* node = tree->root;
  while (node->left) node = node->left;
  EXPECT_EQ(node->item->key, INT32_MIN);
  EXPECT_EQ(AvlFind(tree, -7)->key, -7);
  EXPECT_EQ(AvlFind(tree, 7), nullptr);
  AvlDestroy(tree);
}

TEST(TooltipTable, ReleasingAPictureLeavesTheTexts) {
  TooltipEntry entry;
  entry.content.text = "Net amount";
  entry.content.picture = std::make_shared<platform::PictureImage>();
  ReleaseTooltipImage(&entry);
  EXPECT_EQ(entry.content.picture, nullptr);
  EXPECT_EQ(entry.content.text, "Net amount");
}

// The window thread looks tips up on every hover while the script adds them.
TEST(TooltipTable, LookUpsWhileAnotherThreadInsertsFindEveryKeyAfterwards) {
  AvlTree* tree = AvlCreate();
  std::vector<int32_t> keys(100000);
  std::mt19937 random(28);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  for (int32_t& key : keys) key = any(random);
  std::atomic<bool> inserting{true};
  std::thread finder([&] {
    for (size_t i = 0; inserting; i = (i + 7919) % keys.size()) AvlFind(tree, keys[i]);
  });
  int32_t inserted = 0;
  for (int32_t key : keys) {
    TooltipEntry* entry = Entry(key);
    if (AvlInsert(tree, entry)) ++inserted;
    else delete entry;
  }
  inserting = false;
  finder.join();
  EXPECT_EQ(tree->count, inserted);
  for (int32_t key : keys) ASSERT_NE(AvlFind(tree, key), nullptr) << key;
  EXPECT_LE(CheckedHeight(tree), 24);  // an AVL tree of 100,000 keys is at most 24 high
  AvlDestroy(tree);
}
