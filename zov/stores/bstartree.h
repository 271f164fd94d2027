// B* tree file: an ordered index of text keys (1 to 1011 bytes) to 32-bit values, duplicates
// allowed, in one file of 131072-byte nodes with u32 little-endian fields. Node 0 is the
// header (u32 8, u32 root offset); every other node is {u32 used, u32 leftmost child,
// entries}, each entry {u32 12 + key length, u32 right child, u32 value, key}. The header and
// the root stay in memory; every node change is written to the file at once. Failures throw
// StoreError.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zov/stores/nodepool.h"
#include "zov/stores/storefile.h"

// The tree's key order: an empty key is below any other (two empty keys are an error);
// otherwise the common length is compared as unsigned bytes up to the first zero byte, and
// on a tie the shorter key comes first.
int BStarKeyCompare(std::string_view a, std::string_view b);

class BStarTree {
 public:
  static constexpr uint32_t kNodeSize = 131072;
  static constexpr uint32_t kLargestKey = 1011;

  // Called for each entry of a walk; false ends the walk.
  using Visitor = std::function<bool(std::string_view key, int32_t value)>;

  // Opens the tree file, creating it (header and empty root) when it does not exist.
  explicit BStarTree(const StorePath& path);
  BStarTree(const BStarTree&) = delete;
  BStarTree& operator=(const BStarTree&) = delete;

  // Adds an entry after any entries of an equal key.
  void Add(std::string_view key, int32_t value);
  // Deletes one entry of that key and value; false when there is none.
  bool Delete(std::string_view key, int32_t value);
  // Every entry with a non-zero value and from <= key <= to, ascending / descending.
  void WalkForward(std::string_view from, std::string_view to, const Visitor& visit);
  void WalkBackward(std::string_view from, std::string_view to, const Visitor& visit);
  // Writes the node-by-node dump of the tree to path; a file that cannot be made is skipped.
  void WriteDiagnosticMap(const std::string& path);
  // Writes the in-memory header and root back to the file.
  void WriteBack();

 private:
  struct Node {
    uint32_t offset = 0;
    NodePool::Buffer bytes;
  };
  struct Entry {
    uint32_t position;  // within the node
    uint32_t length;
    uint32_t right;
    int32_t value;
    std::string_view key;
  };
  struct DeleteResult {
    bool deleted = false;
    bool emptied_leaf = false;
    std::optional<std::string> handed_up;
  };

  Node Load(uint32_t offset);
  void Store(const Node& node);
  uint32_t Append(const Node& node);
  // The entry at a position inside the used part of a node; a damaged entry is a failure.
  static Entry EntryAt(const Node& node, uint32_t position);
  static std::vector<Entry> Entries(const Node& node);
  static uint32_t ChildBefore(const Node& node, const std::vector<Entry>& entries, size_t i);
  void Place(Node& node, uint32_t position, std::string_view entry);
  void Cut(Node& node, uint32_t position, uint32_t length);
  std::optional<std::string> StoreOrSplit(Node& node);
  void GrowRoot(const std::string& entry);
  std::optional<std::string> InsertInto(uint32_t offset, std::string_view key,
                                        const std::string& entry);
  DeleteResult DeleteFrom(uint32_t offset, std::string_view key, int32_t value);
  DeleteResult RemoveEntry(Node& node, const Entry& gone);
  std::optional<std::string> TakeSmallest(uint32_t offset);
  bool Forward(uint32_t offset, std::string_view from, std::string_view to,
               const Visitor& visit);
  bool Backward(uint32_t offset, std::string_view from, std::string_view to,
                const Visitor& visit);
  void Dump(uint32_t offset, std::string& out);
  uint32_t RootOffset() const;

  NodePool pool_{kNodeSize};
  StoreFile file_;
  int64_t size_ = 0;
  Node header_;
  Node root_;
};
