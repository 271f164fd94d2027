// B64 tree file: an ordered index of text keys (at most 128 bytes) to 64-bit values,
// duplicates allowed, in one file of 262144-byte nodes with u64 little-endian fields. Offset
// 0 holds the root's offset; nodes from 262144 on are {u64 leftmost child, u64 used,
// entries}, each entry {u64 24 + key length, u64 right child, u64 value, key}. Deleting marks
// an entry's value 0; walks skip such entries. The root stays in memory; every node change is
// written at once. Failures throw StoreError.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zov/stores/nodepool.h"
#include "zov/stores/storefile.h"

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
  struct Node {
    int64_t offset = 0;
    NodePool::Buffer bytes;
  };
  struct Entry {
    int64_t position;  // within the node
    int64_t length;
    int64_t right;
    int64_t value;
    std::string_view key;
  };

  Node Load(int64_t offset);
  void Update(const Node& node);
  int64_t Append(const Node& node);
  // The entry at a position inside the used part of a node; a damaged entry is a failure.
  static Entry EntryAt(const Node& node, int64_t position);
  static std::vector<Entry> Entries(const Node& node);
  void Place(Node& node, int64_t position, std::string_view entry);
  std::optional<std::string> InsertInto(int64_t offset, std::string_view key,
                                        const std::string& entry, int depth);
  void Mark(int64_t offset, std::string_view key, int64_t value);
  bool Forward(int64_t offset, std::string_view from, std::string_view to, const Visitor& visit);
  bool Backward(int64_t offset, std::string_view from, std::string_view to,
                const Visitor& visit);
  void Visit(int64_t offset, int64_t depth, std::vector<std::pair<int64_t, int64_t>>& out);
  void WriteRootOffset(int64_t offset);

  NodePool pool_{kNodeSize};
  StoreFile file_;
  int64_t size_ = 0;
  Node root_;
};
