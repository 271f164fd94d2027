// Nodes changed in place: a change alters only its own bytes of the file, a damaged node is
// refused before any of it is used, a walk goes on over the nodes as it found them while its
// lambda changes the tree, and the node cache holds one view per node.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zov/stores/b64tree.h"
#include "zov/stores/bstartree.h"
#include "zov/stores/storeerror.h"
#include "zov/stores/treenode.h"
#include "zov/stores/tests/storeerror_matchers.h"
#include "zov/stores/tests/tempfolder.h"
#include "zov/stores/tests/walkcheck.h"

namespace {

// Keys k10 .. k59: one node, every entry the same length.
std::vector<std::string> FiftyKeys() {
  std::vector<std::string> keys;
  for (int i = 10; i < 60; ++i) keys.push_back("k" + std::to_string(i));
  return keys;
}

struct Range {
  size_t from, to;
};

// Offsets of the bytes that differ, outside the allowed ranges.
std::vector<size_t> ChangedOutside(const std::string& before, const std::string& after,
                                   const std::vector<Range>& allowed) {
  std::vector<size_t> outside;
  for (size_t i = 0; i < after.size(); ++i) {
    if (before[i] == after[i]) continue;
    bool inside = false;
    for (const Range& range : allowed) inside = inside || (i >= range.from && i < range.to);
    if (!inside) outside.push_back(i);
  }
  return outside;
}

TEST(TreeNode, AChangeAltersOnlyTheCountAndTheEntriesFromItOn) {
  // Root at 131072 (B*: u32 count with the head at 0, entries of 15 bytes from 8) and at
  // 262144 (B64: u64 count at 8, entries of 27 bytes from 16).
  const size_t bstar = 131072, b64 = 262144;
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> build, change;
    std::vector<Range> allowed;
  } cases[] = {
      {"b* insert of k305 after the 21 keys below it",
       [](const std::string& path) { BStarTree tree(path); for (const auto& k : FiftyKeys()) tree.Add(k, 1); },
       [](const std::string& path) { BStarTree(path).Add("k305", 2); },
       {{bstar, bstar + 4}, {bstar + 8 + 21 * 15, bstar + 8 + 50 * 15 + 16}}},
      {"b* delete of k20, the 11th key",
       [](const std::string& path) { BStarTree tree(path); for (const auto& k : FiftyKeys()) tree.Add(k, 1); },
       [](const std::string& path) { EXPECT_TRUE(BStarTree(path).Delete("k20", 1)); },
       {{bstar, bstar + 4}, {bstar + 8 + 10 * 15, bstar + 8 + 50 * 15}}},
      {"b64 insert of k305 after the 21 keys below it",
       [](const std::string& path) { B64Tree tree(path); for (const auto& k : FiftyKeys()) tree.Add(k, 1); },
       [](const std::string& path) { B64Tree(path).Add("k305", 2); },
       {{b64 + 8, b64 + 16}, {b64 + 16 + 21 * 27, b64 + 16 + 50 * 27 + 28}}},
      {"b64 delete of k20 marks its value alone",
       [](const std::string& path) { B64Tree tree(path); for (const auto& k : FiftyKeys()) tree.Add(k, 1); },
       [](const std::string& path) { B64Tree(path).Delete("k20", 1); },
       {{b64 + 16 + 10 * 27 + 16, b64 + 16 + 10 * 27 + 24}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const std::string path = temp / "tree";
    c.build(path);
    const std::string before = ReadWholeFile(path);
    c.change(path);
    const std::string after = ReadWholeFile(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    EXPECT_EQ(ChangedOutside(before, after, c.allowed), std::vector<size_t>{});
  }
}

TEST(TreeNode, DamagedNodesAreRefusedWhenFirstRead) {
  using Writes = std::vector<std::pair<size_t, std::string>>;
  struct Case {
    const char* what;
    size_t grow;    // zero bytes added to the file's end first
    Writes damage;  // bytes written over the file's, at their offsets
    bool b64;
    std::string message;
  } cases[] = {
      {"b* count beyond the node", 0, {{131072, LittleEndian(131073, 4)}}, false, "Failed to ReadInKey"},
      {"b* entry without a key", 0, {{131072 + 8 + 15, LittleEndian(12, 4)}}, false, "Failed to ReadInKey"},
      {"b* entry running past the count", 0, {{131072 + 8 + 49 * 15, LittleEndian(16, 4)}}, false,
       "Failed to ReadInKey"},
      {"b* key longer than 1011 bytes", 0,
       {{131072, LittleEndian(8 + 1024, 4) + LittleEndian(0, 4) + LittleEndian(1024, 4)}}, false,
       "UpdateKey failed"},
      // An empty node's head half way into the file's last node, and the root pointing at it.
      {"b* root off the node grid", 131072, {{4, LittleEndian(196608, 4)}, {196608, LittleEndian(8, 4)}},
       false, "Failed to ReadInKey"},
      {"b64 count beyond the node", 0, {{262144 + 8, LittleEndian(262129, 8)}}, true,
       "ReadFile in ReadB64Node failed because node at offset 262144 is damaged"},
      {"b64 entry running past the count", 0, {{262144 + 16 + 49 * 27, LittleEndian(28, 8)}}, true,
       "ReadFile in ReadB64Node failed because node at offset 262144 is damaged"},
      // Zero bytes read as an empty node.
      {"b64 root off the node grid", 262144, {{0, LittleEndian(393216, 8)}}, true,
       "ReadFile in ReadB64Node failed because node at offset 393216 is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const std::string path = temp / "tree";
    if (c.b64) {
      B64Tree tree(path);
      for (const auto& k : FiftyKeys()) tree.Add(k, 1);
    } else {
      BStarTree tree(path);
      for (const auto& k : FiftyKeys()) tree.Add(k, 1);
    }
    std::string bytes = ReadWholeFile(path);
    bytes.resize(bytes.size() + c.grow, '\0');
    for (const auto& [at, written] : c.damage) bytes.replace(at, written.size(), written);
    WriteWholeFile(path, bytes);
    StoreError error = FailureOf([&] {
      if (c.b64) {
        B64Tree tree(path);
      } else {
        BStarTree tree(path);
      }
    });
    EXPECT_EQ(error.Text(), c.message);
  }
}

// A write that failed half way can leave part of a node at the file's end: the tree still
// opens, its next nodes go on the node grid past that part, and they read back after a reopen.
template <typename Tree, typename Value>
void GrowsPastATornTail(size_t key_length, size_t keys_to_split) {
  TempFolder temp;
  const std::string path = temp / "tree";
  Pairs<Value> expected;
  {
    Tree tree(path);
    for (const auto& k : FiftyKeys()) tree.Add(k, 1), expected.emplace_back(k, 1);
  }
  WriteWholeFile(path, ReadWholeFile(path) + std::string(100, 'x'));
  {
    Tree tree(path);
    for (size_t i = 0; i < keys_to_split; ++i) {
      const std::string key = "m" + std::to_string(1000 + i) + std::string(key_length - 5, 'y');
      tree.Add(key, 2);
      expected.emplace_back(key, 2);
    }
  }
  Tree tree(path);
  EXPECT_EQ((Walk<Tree, Value>(tree, true, "a", "z")), expected);
}

TEST(TreeNode, GrowsPastATornTail) {
  GrowsPastATornTail<BStarTree, int32_t>(1000, 300);
  GrowsPastATornTail<B64Tree, int64_t>(120, 3600);
}

// A lambda may change the tree it walks: the walk goes on over each node as it was when the
// walk reached it, and the next walk sees the changes. The changes here split the walked root
// and mark one of its entries deleted.
TEST(TreeNode, B64WalkGoesOnOverTheNodesItFoundWhileItsLambdaChangesThem) {
  TempFolder temp;
  B64Tree tree(temp / "tree");
  Pairs<int64_t> original;
  for (const auto& k : FiftyKeys()) original.emplace_back(k, static_cast<int64_t>(original.size() + 1));
  for (const auto& [key, value] : original) tree.Add(key, value);
  Pairs<int64_t> added;
  for (int i = 0; i < 1800; ++i) added.emplace_back("m" + std::string(120, 'x') + std::to_string(1000 + i), 100 + i);

  Pairs<int64_t> walked;
  tree.WalkForward("", "z", [&](std::string_view key, int64_t value) {
    if (walked.empty()) {
      for (const auto& [k, v] : added) tree.Add(k, v);
      tree.Delete("k40", 0);
    }
    walked.emplace_back(std::string(key), value);
    return true;
  });
  EXPECT_EQ(walked, original);
  EXPECT_GT(tree.Diagnose().size(), 1u);

  Pairs<int64_t> now = original;
  now.erase(now.begin() + 30);
  now.insert(now.end(), added.begin(), added.end());
  EXPECT_EQ((Walk<B64Tree, int64_t>(tree, true, "", "z")), now);
  EXPECT_EQ((Walk<B64Tree, int64_t>(tree, false, "", "z")), Reversed(now));
}

TEST(NodeCache, OneViewPerNodeAndAWalkKeepsItsOwn) {
  static const TreeLayout layout = {4096, 4, 4, 0, 8, true, 1, 100, BStarKeyCompare};
  // Two empty nodes standing in for a mapped file.
  std::vector<uint8_t> file(2 * 4096, 0);
  file[0] = file[4096] = 8;
  auto node = [&](int64_t offset) {
    auto made = std::make_shared<TreeNode>(layout, offset, file.data() + offset);
    EXPECT_EQ(made->Index(), TreeNode::Damage::kNone);
    return made;
  };
  NodeCache cache(1);
  auto kept = node(0);
  auto in_use = node(4096);
  cache.Keep(kept, false);
  cache.Keep(in_use, false);  // beyond the capacity: known only while in use
  EXPECT_EQ(cache.Find(0), kept);
  EXPECT_EQ(cache.Find(4096), in_use);
  kept.reset();
  in_use.reset();
  EXPECT_NE(cache.Find(0), nullptr);
  EXPECT_EQ(cache.Find(4096), nullptr);

  std::shared_ptr<TreeNode> walked = cache.Find(0);
  ReadPin pin(walked);
  std::shared_ptr<TreeNode> changed = cache.Find(0);
  cache.MakeWritable(changed);
  EXPECT_NE(changed, walked);
  EXPECT_EQ(cache.Find(0), changed);
  changed->SetLeftmost(77);
  EXPECT_EQ(file[4], 77);           // the change is in the file
  EXPECT_EQ(pin->Leftmost(), 0);    // the walk still sees the node as it found it
}

}  // namespace
