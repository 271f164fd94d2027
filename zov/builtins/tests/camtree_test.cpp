// The cam tree against a std::map model: lookups, replacements, removals and ordered walks
// agree, the tree stays shallow for keys in sorted order, and nothing it holds is lost to a
// collection in the middle of an insertion.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>

#include "zov/core/camtree.h"
#include "zov/core/heap.h"
#include "zov/core/tests/zov_test_support.h"

namespace {

// Makes both values before the insertion, the key protected while the data is made.
void Insert(RV cam, RV key, int32_t data) {
  Protect(key);
  RV value = MakeInteger(data);
  Pop();
  CamInsert(cam, key, value);
}

int32_t TreeHeight(RV cam) {
  CamNode* root = static_cast<CamValue*>(cam)->root;
  return root ? root->height : 0;
}

// An AVL tree of n nodes is at most about 1.44 log2(n + 2) high.
double HeightBound(size_t count) { return 1.45 * std::log2(static_cast<double>(count) + 2.0); }

TEST(CamTree, AscendingIntegerKeysStayBalancedAndWalkInOrder) {
  RV cam = Protect(MakeCam());
  constexpr int32_t kCount = 20000;
  for (int32_t key = 0; key < kCount; key++) Insert(cam, MakeInteger(key), key * 3);
  EXPECT_LE(TreeHeight(cam), HeightBound(kCount));
  int32_t expected = 0;
  for (CamNode* node = CamSmallest(cam); node; node = CamAfter(cam, node->key), expected++) {
    ASSERT_EQ(IntegerOf(node->key), expected);
    ASSERT_EQ(IntegerOf(node->data), expected * 3);
  }
  EXPECT_EQ(expected, kCount);
  Pop();
}

TEST(CamTree, AgreesWithAModelUnderCollectionOnEveryAllocation) {
  SetCollectOnEveryAllocation(true);
  RV cam = Protect(MakeCam());
  std::map<std::string, int32_t> model;  // removed keys stay with -1, as the tree keeps their nodes
  std::mt19937 random(7);
  for (int step = 0; step < 1500; step++) {
    std::string key(1 + random() % 3, 'a');
    for (char& c : key) c = static_cast<char>('a' + random() % 6);
    int32_t value = static_cast<int32_t>(random() % 1000);
    switch (random() % 4) {
      case 0:
        CamRemove(cam, MakeString(key.c_str()));
        if (model.count(key)) model[key] = -1;
        break;
      case 1: {
        RV found = CamLookup(cam, MakeString(key.c_str()));
        auto entry = model.find(key);
        if (entry == model.end() || entry->second < 0) {
          ASSERT_EQ(found->type, UNDEF_RV) << key;
        } else {
          ASSERT_EQ(IntegerOf(found), entry->second) << key;
        }
        break;
      }
      default:
        Insert(cam, MakeString(key.c_str()), value);
        model[key] = value;
        break;
    }
  }
  SetCollectOnEveryAllocation(false);
  EXPECT_LE(TreeHeight(cam), HeightBound(model.size()));
  auto expected = model.begin();
  for (CamNode* node = CamSmallest(cam); node; node = CamAfter(cam, node->key), ++expected) {
    ASSERT_NE(expected, model.end());
    ASSERT_EQ(StringText(node->key), expected->first);
    if (expected->second < 0) {
      ASSERT_EQ(node->data->type, UNDEF_RV);
    } else {
      ASSERT_EQ(IntegerOf(node->data), expected->second);
    }
  }
  EXPECT_EQ(expected, model.end());
  auto from = model.lower_bound("c");
  CamNode* ceiling = CamStringCeiling(cam, "c");
  ASSERT_EQ(ceiling == nullptr, from == model.end());
  if (ceiling) {
    EXPECT_EQ(StringText(ceiling->key), from->first);
  }
  Pop();
}

}  // namespace
