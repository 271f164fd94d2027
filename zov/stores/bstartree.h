// B* tree file: an ordered index of text keys (1 to 1011 bytes) to 32-bit values, duplicates
// allowed, in one file of 131072-byte nodes with u32 little-endian fields. Node 0 is the
// header (u32 8, u32 root offset); every other node is {u32 used, u32 leftmost child,
// entries}, each entry {u32 12 + key length, u32 right child, u32 value, key}. Nodes are read
// and changed in place in the file's shared mapping, so every change is in the file at once
// and alters only its own bytes. Failures throw StoreError.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zov/stores/storefile.h"
#include "zov/stores/treenode.h"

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

 private:
  using NodeRef = std::shared_ptr<TreeNode>;
  struct DeleteResult {
    bool deleted = false;
    bool emptied_leaf = false;
    std::optional<std::string> handed_up;
  };

  NodeRef Load(uint32_t offset);
  uint32_t Append(TreeNode& node);
  void WriteRootOffset(uint32_t offset);
  void Place(TreeNode& node, size_t i, std::string_view entry);
  std::optional<std::string> SplitIfFull(NodeRef& node);
  void GrowRoot(const std::string& entry);
  std::optional<std::string> InsertInto(uint32_t offset, std::string_view key,
                                        const std::string& entry);
  DeleteResult DeleteFrom(uint32_t offset, std::string_view key, int32_t value);
  DeleteResult RemoveEntry(NodeRef& node, size_t i);
  std::optional<std::string> TakeSmallest(uint32_t offset);
  bool Forward(uint32_t offset, std::string_view from, std::string_view to,
               const Visitor& visit);
  bool Backward(uint32_t offset, std::string_view from, std::string_view to,
                const Visitor& visit);
  void Dump(uint32_t offset, std::string& out);

  StoreFile file_;
  FileWindows windows_;
  int64_t size_ = 0;
  uint32_t root_offset_ = 0;
  NodeCache cache_;
};
