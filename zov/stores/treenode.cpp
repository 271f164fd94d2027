// Tree nodes: entry index, bisection, changes in place, splitting, and the nodes of one tree
// known to the process.
#include "zov/stores/treenode.h"

#include <algorithm>
#include <cstring>

#include "platform/base/bytes.h"

using namespace platform::bytes;

namespace {

// Moves count bytes within a node, the ranges overlapping. AddressSanitizer's memmove copies
// byte by byte, which would make the checked build's large-tree tests crawl; there the move
// goes through a buffer with two memcpy calls.
void MoveWithin(uint8_t* base, int64_t from, int64_t to, int64_t count) {
#if defined(__SANITIZE_ADDRESS__)
  thread_local std::vector<uint8_t> buffer;
  // At least one byte keeps data() a real pointer when count is 0, as it is when an entry is
  // inserted after the last one. The buffer keeps its capacity between calls.
  buffer.resize(static_cast<size_t>(std::max<int64_t>(count, 1)));
  memcpy(buffer.data(), base + from, static_cast<size_t>(count));
  memcpy(base + to, buffer.data(), static_cast<size_t>(count));
#else
  memmove(base + to, base + from, static_cast<size_t>(count));
#endif
}

}  // namespace

TreeNode::TreeNode(const TreeLayout& layout)
    : layout_(layout), own_(std::make_unique<uint8_t[]>(static_cast<size_t>(layout.node_size))) {
  bytes_ = own_.get();
  // The bytes start zeroed, so the leftmost child already reads 0. The used count still has to be
  // written, because it is not 0 in a layout that counts the head.
  SetEnd(layout_.entries_at);
}

TreeNode::TreeNode(const TreeLayout& layout, int64_t offset, uint8_t* mapped)
    : layout_(layout), offset_(offset), bytes_(mapped) {}

// The view first borrows the other node's bytes; if those are the other's own, Detach copies them
// at once, so that neither view depends on the other's lifetime. The readers count is not copied
// and starts at 0.
TreeNode::TreeNode(const TreeNode& other)
    : layout_(other.layout_), offset_(other.offset_), bytes_(other.bytes_), starts_(other.starts_) {
  if (other.own_) Detach();
}

// Copies no bytes: mapped must already hold the node's content when its own buffer is released
// here. The entry starts stay valid because they are relative to the node.
void TreeNode::MoveTo(int64_t offset, uint8_t* mapped) {
  offset_ = offset;
  bytes_ = mapped;
  own_.reset();
}

void TreeNode::Detach() {
  auto copy = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(layout_.node_size));
  memcpy(copy.get(), bytes_, static_cast<size_t>(layout_.node_size));
  // The copy is complete before own_ is replaced, since bytes_ may point into the buffer that this
  // releases.
  own_ = std::move(copy);
  bytes_ = own_.get();
}

// A 4-byte word is widened without sign, so it is never negative; an 8-byte word with its top bit
// set is, which is why Index also tests for counts below zero.
int64_t TreeNode::Word(int64_t at) const {
  return layout_.word == 4 ? int64_t{GetU32(bytes_ + at)}
                           : static_cast<int64_t>(GetU64(bytes_ + at));
}

void TreeNode::PutWord(int64_t at, int64_t value) {
  if (layout_.word == 4) {
    PutU32(bytes_ + at, static_cast<uint32_t>(value));
  } else {
    PutU64(bytes_ + at, static_cast<uint64_t>(value));
  }
}

// With entries_at 16 and 40 bytes of entries, the stored count is 56 when it includes the head and
// 40 when it does not; both give the end 56.
int64_t TreeNode::End() const {
  return layout_.used_counts_head ? Used() : layout_.entries_at + Used();
}

void TreeNode::SetEnd(int64_t end) {
  PutWord(layout_.used_at, layout_.used_counts_head ? end : end - layout_.entries_at);
}

TreeNode::Damage TreeNode::Index() {
  starts_.clear();
  const int64_t head = 3 * layout_.word;
  const int64_t used = Used();
  // The raw count is checked before End() adds to it, so a wild value cannot overflow the sum.
  if (used < 0 || used > layout_.node_size) return Damage::kBadEntry;
  const int64_t end = End();
  if (end < layout_.entries_at || end > layout_.node_size) return Damage::kBadEntry;
  for (int64_t position = layout_.entries_at; position < end;) {
    const int64_t room = end - position;
    // A remainder too short for a head is not read; its length counts as 0 and fails the next
    // test. That test's lower limit also makes each step move forward, so the loop ends.
    const int64_t length = room >= head ? Word(position) : 0;
    if (length < head + layout_.shortest_key || length > room) return Damage::kBadEntry;
    if (length - head > layout_.largest_key) return Damage::kKeyTooLong;
    starts_.push_back(static_cast<uint32_t>(position));
    position += length;
  }
  return Damage::kNone;
}

// The key is a view into the node's bytes, so it must not be used after an Insert, Remove or
// Truncate has moved or cleared them.
TreeNode::Entry TreeNode::At(size_t i) const {
  const int64_t position = starts_[i];
  const int64_t length = Word(position);
  const int64_t head = 3 * layout_.word;
  return {length, Word(position + layout_.word),
          static_cast<uint64_t>(Word(position + 2 * layout_.word)),
          std::string_view(reinterpret_cast<const char*>(bytes_) + position + head,
                           static_cast<size_t>(length - head))};
}

int64_t TreeNode::ChildBefore(size_t i) const { return i == 0 ? Leftmost() : At(i - 1).right; }

int64_t TreeNode::Start(size_t i) const { return i < starts_.size() ? starts_[i] : End(); }

// Keys before low are known to be at or below key, those from high on above it. With keys a, c, c,
// e and key c the result is 3, just past the equal keys, while LowerBound gives 1, the first of
// them.
size_t TreeNode::UpperBound(std::string_view key) const {
  size_t low = 0, high = starts_.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (layout_.compare(At(middle).key, key) > 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

size_t TreeNode::LowerBound(std::string_view key) const {
  size_t low = 0, high = starts_.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (layout_.compare(At(middle).key, key) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// The caller makes sure that Free() covers the entry, as nothing is checked here. The entry must
// not be a view into this node, because the bytes shift before it is copied in. An i equal to
// Count() appends.
void TreeNode::Insert(size_t i, std::string_view entry) {
  const int64_t position = Start(i);
  const int64_t length = static_cast<int64_t>(entry.size());
  const int64_t end = End();
  uint8_t* base = bytes_;
  MoveWithin(base, position, position + length, end - position);
  memcpy(base + position, entry.data(), entry.size());
  SetEnd(end + length);
  // The entries from i on move up one place and length bytes, in one pass.
  starts_.push_back(0);
  // Going from the back reads each start before it is overwritten: starts 16, 40, 70 with 30 bytes
  // inserted at 1 become 16, 40, 70, 100.
  for (size_t j = starts_.size() - 1; j > i; --j) starts_[j] = starts_[j - 1] + static_cast<uint32_t>(length);
  starts_[i] = static_cast<uint32_t>(position);
}

void TreeNode::Remove(size_t i) {
  const int64_t position = starts_[i];
  // Read before the move, which overwrites the entry's own length word.
  const int64_t length = Word(position);
  const int64_t end = End();
  uint8_t* base = bytes_;
  MoveWithin(base, position + length, position, end - position - length);
  memset(base + end - length, 0, static_cast<size_t>(length));
  SetEnd(end - length);
  for (size_t j = i; j + 1 < starts_.size(); ++j) starts_[j] = starts_[j + 1] - static_cast<uint32_t>(length);
  starts_.pop_back();
}

void TreeNode::SetLeftmost(int64_t child) { PutWord(layout_.leftmost_at, child); }

void TreeNode::SetChildBefore(size_t i, int64_t child) {
  if (i == 0) {
    SetLeftmost(child);
  } else {
    // The child before entry i is stored as the right child of entry i - 1, so this changes the
    // same word that ChildBefore(i) reads.
    PutWord(starts_[i - 1] + layout_.word, child);
  }
}

void TreeNode::SetValue(size_t i, uint64_t value) {
  PutWord(starts_[i] + 2 * layout_.word, static_cast<int64_t>(value));
}

std::string TreeNode::Image(size_t i) const {
  return std::string(reinterpret_cast<const char*>(bytes_) + starts_[i],
                     static_cast<size_t>(Word(starts_[i])));
}

// Must run before Truncate, which zeroes the bytes copied here. The middle entry ends up in
// neither half: with five entries and middle 2, the sibling gets entries 3 and 4, Truncate(2)
// keeps 0 and 1, and the caller receives entry 2.
std::string TreeNode::CopyAfter(size_t middle, TreeNode& sibling) const {
  const Entry split = At(middle);
  const int64_t after = starts_[middle] + split.length;
  const int64_t end = End();
  memcpy(sibling.bytes_ + layout_.entries_at, bytes_ + after, static_cast<size_t>(end - after));
  sibling.SetEnd(layout_.entries_at + end - after);
  sibling.SetLeftmost(split.right);
  const uint32_t moved_by = static_cast<uint32_t>(after - layout_.entries_at);
  sibling.starts_.clear();
  for (size_t j = middle + 1; j < starts_.size(); ++j) sibling.starts_.push_back(starts_[j] - moved_by);
  return Image(middle);
}

void TreeNode::Truncate(size_t count) {
  const int64_t cut = Start(count);
  const int64_t end = End();
  // The count first: from then on the node reads as its first entries whatever lies beyond.
  SetEnd(cut);
  memset(bytes_ + cut, 0, static_cast<size_t>(end - cut));
  // Shortened last, since Start(count) above still needs the old starts.
  starts_.resize(count);
}

std::string MakeTreeEntry(const TreeLayout& layout, std::string_view key, int64_t right,
                          uint64_t value) {
  std::string entry(static_cast<size_t>(3 * layout.word), '\0');
  uint8_t* head = reinterpret_cast<uint8_t*>(entry.data());
  // The length covers head and key: a 3-byte key in 4-byte words gives 15.
  const int64_t length = 3 * layout.word + static_cast<int64_t>(key.size());
  if (layout.word == 4) {
    PutU32(head, static_cast<uint32_t>(length));
    PutU32(head + 4, static_cast<uint32_t>(right));
    PutU32(head + 8, static_cast<uint32_t>(value));
  } else {
    PutU64(head, static_cast<uint64_t>(length));
    PutU64(head + 8, static_cast<uint64_t>(right));
    PutU64(head + 16, value);
  }
  entry += key;
  return entry;
}

void SetTreeEntryRight(const TreeLayout& layout, std::string& entry, int64_t right) {
  uint8_t* at = reinterpret_cast<uint8_t*>(entry.data()) + layout.word;
  if (layout.word == 4) {
    PutU32(at, static_cast<uint32_t>(right));
  } else {
    PutU64(at, static_cast<uint64_t>(right));
  }
}

std::shared_ptr<TreeNode> NodeCache::Find(int64_t offset) const {
  auto kept = kept_.find(offset);
  if (kept != kept_.end()) return kept->second;
  // A node outside the budget is still found here while someone holds it, so that two users of one
  // offset share a single index.
  auto known = known_.find(offset);
  return known == known_.end() ? nullptr : known->second.lock();
}

void NodeCache::Keep(const std::shared_ptr<TreeNode>& node, bool always) {
  // Entries of nodes no longer alive are swept out only once the map has outgrown twice the
  // capacity, not on every call.
  if (known_.size() > 2 * capacity_) std::erase_if(known_, [](const auto& known) { return known.second.expired(); });
  known_[node->offset()] = node;
  if (always || kept_.size() < capacity_) kept_[node->offset()] = node;
}

void NodeCache::MakeWritable(std::shared_ptr<TreeNode>& node) {
  if (node->readers == 0) return;
  // The order matters: the fresh view is made while node still points at the file's bytes, and
  // only then does the walk's view detach. The other way round, the fresh view would copy the
  // private bytes and later changes would miss the file.
  auto fresh = std::make_shared<TreeNode>(*node);
  node->Detach();
  auto kept = kept_.find(node->offset());
  // Both maps must lead to the fresh view, or a later Find would return the walk's frozen copy.
  if (kept != kept_.end() && kept->second == node) kept->second = fresh;
  known_[node->offset()] = fresh;
  node = std::move(fresh);
}
