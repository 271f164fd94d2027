// B64 tree file: an ordered index of text keys (at most 128 bytes) to 64-bit values,
// duplicates allowed, in one file of 262144-byte nodes with u64 little-endian fields. Offset
// 0 holds the root's offset; nodes from 262144 on are {u64 leftmost child, u64 used,
// entries}, each entry {u64 24 + key length, u64 right child, u64 value, key}. Deleting marks
// an entry's value 0; walks skip such entries. Nodes are read and changed in place in the
// file's shared mapping, so every change is in the file at once and alters only its own
// bytes. Failures throw StoreError.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zov/stores/storefile.h"
#include "zov/stores/treenode.h"

// The tree's key order: unsigned bytes over the common length, then the shorter key first.
int B64KeyCompare(std::string_view a, std::string_view b);

class B64Tree {
 public:
  static constexpr int64_t kNodeSize = 262144;
  static constexpr int64_t kLargestKey = 128;

  // Called for each live entry of a walk; false ends the walk.
  using Visitor = std::function<bool(std::string_view key, int64_t value)>;

  // Opens the tree file, creating it (root offset and empty root) when it does not exist.
  explicit B64Tree(const StorePath& path);
  B64Tree(const B64Tree&) = delete;
  B64Tree& operator=(const B64Tree&) = delete;

  // Adds an entry after any entries of an equal key.
  void Add(std::string_view key, int64_t value);
  // Marks deleted every entry of that key with that value, or of any value when value is 0.
  void Delete(std::string_view key, int64_t value);
  // Every live entry with from <= key <= to, ascending / descending.
  void WalkForward(std::string_view from, std::string_view to, const Visitor& visit);
  void WalkBackward(std::string_view from, std::string_view to, const Visitor& visit);
  // (depth, number of entries) per node, children before their parent, the root at depth 0.
  std::vector<std::pair<int64_t, int64_t>> Diagnose();

 private:
  using NodeRef = std::shared_ptr<TreeNode>;

  NodeRef Load(int64_t offset);
  int64_t Append(TreeNode& node);
  void WriteRootOffset(int64_t offset);
  void Place(TreeNode& node, size_t i, std::string_view entry);
  std::optional<std::string> InsertInto(int64_t offset, std::string_view key,
                                        const std::string& entry, int depth);
  void Mark(int64_t offset, std::string_view key, int64_t value);
  bool Forward(int64_t offset, std::string_view from, std::string_view to, const Visitor& visit);
  bool Backward(int64_t offset, std::string_view from, std::string_view to,
                const Visitor& visit);
  void Visit(int64_t offset, int64_t depth, std::vector<std::pair<int64_t, int64_t>>& out);

  StoreFile file_;
  FileWindows windows_;
  int64_t size_ = 0;
  int64_t root_offset_ = 0;
  NodeCache cache_;
};
