// One node of a tree file, and the nodes of one tree known to the process.
//
// Both tree files store a node as a head (leftmost child and the count of bytes in use) and
// entries back to back in key order, each {length, right child, value, key}; they differ in
// word width, node size and where the head keeps its words, which TreeLayout describes.
//
// A TreeNode works on the node's bytes where they lie in the file's shared mapping, so a
// change writes exactly the bytes it alters, straight into the file, and reading costs no
// copy. A node being made (a split's sibling, a new root) holds bytes of its own until it is
// appended to the file. Each node knows where its entries start, so that it is searched by
// bisection.
//
// The NodeCache keeps one TreeNode per node: those within a budget stay between calls (the
// tree is open in this process alone, so the index cannot go stale), others live while in
// use. A walk holds the nodes it reads with a ReadPin; a change made meanwhile (a walk's
// lambda may change the tree it walks) first gives the walk a private copy of the node as it
// was, so the walk goes on over the node as it found it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TreeLayout {
  int64_t node_size;
  int64_t word;         // width of every number, 4 or 8 bytes, little-endian
  int64_t leftmost_at;  // where the head keeps the leftmost child
  int64_t used_at;      // where the head keeps the count of bytes in use
  int64_t entries_at;   // where the first entry starts
  bool used_counts_head;  // whether the count includes the head
  int64_t shortest_key;
  int64_t largest_key;
  int (*compare)(std::string_view a, std::string_view b);
};

class TreeNode {
 public:
  struct Entry {
    int64_t length;
    int64_t right;
    uint64_t value;
    std::string_view key;
  };
  enum class Damage { kNone, kBadEntry, kKeyTooLong };

  // A new empty node with bytes of its own: no entries, no children.
  explicit TreeNode(const TreeLayout& layout);
  // The node at offset whose bytes lie at mapped; Index() must follow.
  TreeNode(const TreeLayout& layout, int64_t offset, uint8_t* mapped);
  // Another view of the same node: the same mapped bytes, or a copy of bytes of its own.
  TreeNode(const TreeNode& other);
  TreeNode& operator=(const TreeNode&) = delete;

  // Finds where each entry starts; a count or entry that does not fit the node is damage.
  Damage Index();
  // The node has been appended at offset, whose bytes now lie at mapped.
  void MoveTo(int64_t offset, uint8_t* mapped);
  // Takes a private copy of the bytes, so that changes of the file no longer reach this view.
  void Detach();

  int64_t offset() const { return offset_; }
  const uint8_t* bytes() const { return bytes_; }
  size_t Count() const { return starts_.size(); }
  Entry At(size_t i) const;
  int64_t Leftmost() const { return Word(layout_.leftmost_at); }
  // The count of bytes in use as the node stores it.
  int64_t Used() const { return Word(layout_.used_at); }
  // Bytes after the last entry, to the end of the node.
  int64_t Free() const { return layout_.node_size - End(); }
  // The child holding the keys below entry i: the leftmost child, or entry i - 1's right child.
  int64_t ChildBefore(size_t i) const;
  // Position of entry i within the node; Count() gives the end of the entries.
  int64_t Start(size_t i) const;
  // The first entry whose key is above key / not below key.
  size_t UpperBound(std::string_view key) const;
  size_t LowerBound(std::string_view key) const;

  void Insert(size_t i, std::string_view entry);
  void Remove(size_t i);
  void SetLeftmost(int64_t child);
  void SetChildBefore(size_t i, int64_t child);
  void SetValue(size_t i, uint64_t value);
  // The bytes of entry i.
  std::string Image(size_t i) const;
  // The two halves of a split: copies the entries after entry middle into the new node
  // sibling, whose leftmost child becomes the middle entry's right child, and returns the
  // middle entry's bytes; then Truncate keeps the first count entries, zeroed beyond them.
  std::string CopyAfter(size_t middle, TreeNode& sibling) const;
  void Truncate(size_t count);

  // Walks reading this node; a change while one reads goes to another view.
  int readers = 0;

 private:
  int64_t Word(int64_t at) const;
  void PutWord(int64_t at, int64_t value);
  int64_t End() const;
  void SetEnd(int64_t end);

  const TreeLayout& layout_;
  int64_t offset_ = 0;
  uint8_t* bytes_;
  std::unique_ptr<uint8_t[]> own_;  // the bytes, while the node has its own
  std::vector<uint32_t> starts_;
};

// The first offset on the node grid at or after a file's end, where the next node goes.
inline int64_t NodeGridEnd(int64_t file_size, int64_t node_size) {
  return (file_size + node_size - 1) / node_size * node_size;
}

// Builds an entry image {length, right child, value, key} in a layout's word width.
std::string MakeTreeEntry(const TreeLayout& layout, std::string_view key, int64_t right,
                          uint64_t value);
// Sets the right child of an entry image.
void SetTreeEntryRight(const TreeLayout& layout, std::string& entry, int64_t right);

class NodeCache {
 public:
  // Bytes of tree file whose nodes stay known between calls: some ten million short keys.
  static constexpr int64_t kBudget = int64_t{256} << 20;

  // Keeps at most capacity nodes besides the roots.
  explicit NodeCache(size_t capacity) : capacity_(capacity) {}

  // The node at offset if the process knows it.
  std::shared_ptr<TreeNode> Find(int64_t offset) const;
  // Makes a node known; it stays while the budget allows, or always (a tree's root).
  void Keep(const std::shared_ptr<TreeNode>& node, bool always);
  // Before a change of node: when a walk reads it, the walk gets a private copy and node
  // becomes a fresh view that takes its place.
  void MakeWritable(std::shared_ptr<TreeNode>& node);

 private:
  size_t capacity_;
  std::unordered_map<int64_t, std::shared_ptr<TreeNode>> kept_;
  std::unordered_map<int64_t, std::weak_ptr<TreeNode>> known_;
};

// Marks a node as read by a walk for as long as the pin lives.
class ReadPin {
 public:
  explicit ReadPin(std::shared_ptr<TreeNode> node) : node_(std::move(node)) { ++node_->readers; }
  ~ReadPin() { --node_->readers; }
  ReadPin(const ReadPin&) = delete;
  ReadPin& operator=(const ReadPin&) = delete;
  const TreeNode& operator*() const { return *node_; }
  const TreeNode* operator->() const { return node_.get(); }

 private:
  std::shared_ptr<TreeNode> node_;
};
