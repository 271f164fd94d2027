// B* tree file: node input and output, insert with splits, delete with in-order
// replacement, range walks and the diagnostic map.
#include "zov/stores/bstartree.h"

#include <cstdio>
#include <cstring>

#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "zov/stores/storeerror.h"

using namespace platform::bytes;

namespace {

constexpr uint32_t kNodeHead = 8;
constexpr uint32_t kEntryHead = 12;
// A node with less free space than this after an insert is split, so that every node in the
// file can take one more entry of the longest key.
constexpr uint32_t kSplitRoom = 1023;
constexpr int64_t kFileLimit = int64_t{1} << 32;

uint32_t Used(const NodePool::Buffer& bytes) { return GetU32(bytes.data()); }
uint32_t Leftmost(const NodePool::Buffer& bytes) { return GetU32(bytes.data() + 4); }

std::string MakeEntry(std::string_view key, uint32_t right, int32_t value) {
  std::string entry(kEntryHead, '\0');
  uint8_t* head = reinterpret_cast<uint8_t*>(entry.data());
  PutU32(head, static_cast<uint32_t>(kEntryHead + key.size()));
  PutU32(head + 4, right);
  PutU32(head + 8, static_cast<uint32_t>(value));
  entry += key;
  return entry;
}

void SetRight(std::string& entry, uint32_t right) {
  PutU32(reinterpret_cast<uint8_t*>(entry.data()) + 4, right);
}

// The key as a C string shows it.
std::string_view KeyText(std::string_view key) { return key.substr(0, key.find('\0')); }

}  // namespace

int BStarKeyCompare(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) StoreFailure("Both Keys are 0 in length");
  if (a.empty()) return -1;
  if (b.empty()) return 1;
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    uint8_t x = static_cast<uint8_t>(a[i]);
    uint8_t y = static_cast<uint8_t>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

BStarTree::BStarTree(const StorePath& path) {
  if (!file_.Open(path.path, StoreFile::Mode::kExisting)) {
    if (platform::GetLastError() != platform::kErrorFileNotFound) {
      StoreOperandFailure(true, "bopen can not open file %s because ", path.shown.c_str());
    }
    if (!file_.Open(path.path, StoreFile::Mode::kCreateNew)) {
      StoreOperandFailure(true, "bopen can not open or create file %s because ", path.shown.c_str());
    }
    Node empty{0, pool_.TakeZeroed()};
    PutU32(empty.bytes.data(), kNodeHead);
    Append(empty);
    Append(empty);
    PutU32(empty.bytes.data() + 4, kNodeSize);
    Store(empty);
  }
  if (!file_.Size(size_)) StoreSystemFailure("Reading B* tree node failed because ");
  header_ = Load(0);
  root_ = Load(RootOffset());
}

uint32_t BStarTree::RootOffset() const { return GetU32(header_.bytes.data() + 4); }

BStarTree::Node BStarTree::Load(uint32_t offset) {
  if (offset != 0 && offset == root_.offset) return {offset, pool_.CopyOf(root_.bytes)};
  if (int64_t{offset} + kNodeSize > size_) {
    StoreFailure("Reading B* tree node failed because Size of file less than seek size");
  }
  Node node{offset, pool_.Take()};
  if (!file_.ReadExactly(offset, node.bytes.data(), kNodeSize)) {
    StoreSystemFailure("Reading B* tree node failed because ");
  }
  if (Used(node.bytes) < kNodeHead || Used(node.bytes) > kNodeSize) StoreFailure("Failed to ReadInKey");
  return node;
}

void BStarTree::Store(const Node& node) {
  if (!file_.WriteAt(node.offset, node.bytes.data(), kNodeSize)) {
    StoreSystemFailure("Writing B* tree node failed because ");
  }
  Node* copy = node.offset == 0 ? &header_ : node.offset == root_.offset ? &root_ : nullptr;
  if (copy != nullptr && copy != &node && copy->bytes.data() != nullptr) memcpy(copy->bytes.data(), node.bytes.data(), kNodeSize);
}

uint32_t BStarTree::Append(const Node& node) {
  if (size_ + kNodeSize > kFileLimit) {
    StoreFailure("Writing B* tree node failed because the file would pass 4 GB");
  }
  uint32_t offset = static_cast<uint32_t>(size_);
  if (!file_.WriteAt(offset, node.bytes.data(), kNodeSize)) {
    StoreSystemFailure("Writing B* tree node failed because ");
  }
  size_ += kNodeSize;
  return offset;
}

BStarTree::Entry BStarTree::EntryAt(const Node& node, uint32_t position) {
  const uint8_t* base = node.bytes.data();
  uint32_t room = Used(node.bytes) - position;
  uint32_t length = room >= kEntryHead ? GetU32(base + position) : 0;
  if (length <= kEntryHead || length > room) StoreFailure("Failed to ReadInKey");
  if (length - kEntryHead > kLargestKey) StoreFailure("UpdateKey failed");
  return {position, length, GetU32(base + position + 4),
          static_cast<int32_t>(GetU32(base + position + 8)),
          std::string_view(reinterpret_cast<const char*>(base) + position + kEntryHead,
                           length - kEntryHead)};
}

std::vector<BStarTree::Entry> BStarTree::Entries(const Node& node) {
  std::vector<Entry> entries;
  for (uint32_t position = kNodeHead; position < Used(node.bytes);) {
    entries.push_back(EntryAt(node, position));
    position += entries.back().length;
  }
  return entries;
}

uint32_t BStarTree::ChildBefore(const Node& node, const std::vector<Entry>& entries, size_t i) {
  return i == 0 ? Leftmost(node.bytes) : entries[i - 1].right;
}

void BStarTree::Place(Node& node, uint32_t position, std::string_view entry) {
  uint32_t used = Used(node.bytes);
  uint32_t length = static_cast<uint32_t>(entry.size());
  if (used + length > kNodeSize) StoreFailure("InsertIntoNode failed");
  uint8_t* base = node.bytes.data();
  pool_.Shift(base, position, position + length, used - position);
  memcpy(base + position, entry.data(), length);
  PutU32(base, used + length);
}

void BStarTree::Cut(Node& node, uint32_t position, uint32_t length) {
  uint32_t used = Used(node.bytes);
  uint8_t* base = node.bytes.data();
  pool_.Shift(base, position + length, position, used - position - length);
  memset(base + used - length, 0, length);
  PutU32(base, used - length);
}

std::optional<std::string> BStarTree::StoreOrSplit(Node& node) {
  uint32_t used = Used(node.bytes);
  if (kNodeSize - used >= kSplitRoom) {
    Store(node);
    return std::nullopt;
  }
  std::vector<Entry> entries = Entries(node);
  uint32_t half = (used - kNodeHead) / 2;
  size_t middle = 0;
  while (entries[middle].position - kNodeHead + entries[middle].length < half) ++middle;
  const Entry& split = entries[middle];
  Node sibling{0, pool_.TakeZeroed()};
  uint32_t moved = used - (split.position + split.length);
  PutU32(sibling.bytes.data(), kNodeHead + moved);
  PutU32(sibling.bytes.data() + 4, split.right);
  memcpy(sibling.bytes.data() + kNodeHead, node.bytes.data() + split.position + split.length,
         moved);
  std::string up(reinterpret_cast<const char*>(node.bytes.data()) + split.position, split.length);
  memset(node.bytes.data() + split.position, 0, used - split.position);
  PutU32(node.bytes.data(), split.position);
  sibling.offset = Append(sibling);
  Store(node);
  SetRight(up, sibling.offset);
  return up;
}

void BStarTree::GrowRoot(const std::string& entry) {
  Node root{0, pool_.TakeZeroed()};
  PutU32(root.bytes.data(), kNodeHead);
  PutU32(root.bytes.data() + 4, root_.offset);
  Place(root, kNodeHead, entry);
  root.offset = Append(root);
  PutU32(header_.bytes.data() + 4, root.offset);
  Store(header_);
  root_ = std::move(root);
}

void BStarTree::Add(std::string_view key, int32_t value) {
  if (key.size() > kLargestKey) {
    StoreOperandFailure(false, "badd key too large size = %d, max size allowed = %d",
                        MessageInt(static_cast<int64_t>(key.size())), kLargestKey);
  }
  // An entry without a key could never be read back: refuse it.
  if (key.empty()) {
    StoreOperandFailure(false, "badd key too small size = 0, min size allowed = 1");
  }
  std::optional<std::string> up = InsertInto(root_.offset, key, MakeEntry(key, 0, value));
  if (up) GrowRoot(*up);
}

std::optional<std::string> BStarTree::InsertInto(uint32_t offset, std::string_view key,
                                                 const std::string& entry) {
  Node node = Load(offset);
  uint32_t used = Used(node.bytes);
  uint32_t position = kNodeHead;
  uint32_t child = Leftmost(node.bytes);
  while (position < used) {
    Entry passed = EntryAt(node, position);
    if (BStarKeyCompare(passed.key, key) > 0) break;
    child = passed.right;
    position += passed.length;
  }
  if (child == 0) {
    Place(node, position, entry);
    return StoreOrSplit(node);
  }
  std::optional<std::string> up = InsertInto(child, key, entry);
  if (!up) return std::nullopt;
  Place(node, position, *up);
  return StoreOrSplit(node);
}

bool BStarTree::Delete(std::string_view key, int32_t value) {
  DeleteResult result = DeleteFrom(root_.offset, key, value);
  if (result.handed_up) GrowRoot(*result.handed_up);
  return result.deleted;
}

BStarTree::DeleteResult BStarTree::DeleteFrom(uint32_t offset, std::string_view key,
                                              int32_t value) {
  if (offset == 0) return {};
  Node node = Load(offset);
  uint32_t used = Used(node.bytes);
  uint32_t child_field = 4;  // where the pointer to the child before the position lies
  for (uint32_t position = kNodeHead;;) {
    bool at_end = position >= used;
    Entry entry{};
    int order = 0;
    if (!at_end) {
      entry = EntryAt(node, position);
      order = BStarKeyCompare(entry.key, key);
    }
    if (order >= 0) {
      // Equal keys may also lie in the child before the entry, and the pair searched may be
      // one of them.
      DeleteResult below = DeleteFrom(GetU32(node.bytes.data() + child_field), key, value);
      if (below.deleted) {
        if (below.emptied_leaf) {
          PutU32(node.bytes.data() + child_field, 0);
          Store(node);
        } else if (below.handed_up) {
          Place(node, position, *below.handed_up);
          return {true, false, StoreOrSplit(node)};
        }
        return {true, false, std::nullopt};
      }
    }
    if (at_end || order > 0) return {};
    if (order == 0 && entry.value == value) return RemoveEntry(node, entry);
    child_field = position + 4;
    position += entry.length;
  }
}

BStarTree::DeleteResult BStarTree::RemoveEntry(Node& node, const Entry& gone) {
  std::optional<std::string> replacement;
  if (gone.right != 0) replacement = TakeSmallest(gone.right);
  Cut(node, gone.position, gone.length);
  if (replacement) {
    SetRight(*replacement, gone.right);
    Place(node, gone.position, *replacement);
    return {true, false, StoreOrSplit(node)};
  }
  Store(node);
  bool emptied = Used(node.bytes) == kNodeHead && Leftmost(node.bytes) == 0;
  return {true, emptied && node.offset != root_.offset, std::nullopt};
}

std::optional<std::string> BStarTree::TakeSmallest(uint32_t offset) {
  Node node = Load(offset);
  if (Leftmost(node.bytes) != 0) {
    std::optional<std::string> below = TakeSmallest(Leftmost(node.bytes));
    if (below) return below;
  }
  if (Used(node.bytes) == kNodeHead) return std::nullopt;
  Entry first = EntryAt(node, kNodeHead);
  std::string taken(reinterpret_cast<const char*>(node.bytes.data()) + first.position,
                    first.length);
  // Whatever lay right of the taken entry now lies left of the next one.
  PutU32(node.bytes.data() + 4, first.right);
  Cut(node, first.position, first.length);
  Store(node);
  return taken;
}

void BStarTree::WalkForward(std::string_view from, std::string_view to, const Visitor& visit) {
  Forward(root_.offset, from, to, visit);
}

bool BStarTree::Forward(uint32_t offset, std::string_view from, std::string_view to,
                        const Visitor& visit) {
  if (offset == 0) return true;
  Node node = Load(offset);
  uint32_t used = Used(node.bytes);
  uint32_t child = Leftmost(node.bytes);
  for (uint32_t position = kNodeHead; position < used;) {
    Entry entry = EntryAt(node, position);
    bool from_reached = BStarKeyCompare(from, entry.key) <= 0;
    if (from_reached && !Forward(child, from, to, visit)) return false;
    if (BStarKeyCompare(entry.key, to) > 0) return true;
    if (from_reached && entry.value != 0 && !visit(entry.key, entry.value)) return false;
    child = entry.right;
    position += entry.length;
  }
  return Forward(child, from, to, visit);
}

void BStarTree::WalkBackward(std::string_view from, std::string_view to, const Visitor& visit) {
  Backward(root_.offset, from, to, visit);
}

bool BStarTree::Backward(uint32_t offset, std::string_view from, std::string_view to,
                         const Visitor& visit) {
  if (offset == 0) return true;
  Node node = Load(offset);
  std::vector<Entry> entries = Entries(node);
  for (size_t i = entries.size(); i-- > 0;) {
    const Entry& entry = entries[i];
    // The right child holds keys from this one up, so it matters only when this key is in
    // range; once a key is below the range, everything left of it is too.
    if (BStarKeyCompare(entry.key, to) > 0) continue;
    if (!Backward(entry.right, from, to, visit)) return false;
    if (BStarKeyCompare(from, entry.key) > 0) return true;
    if (entry.value != 0 && !visit(entry.key, entry.value)) return false;
  }
  return Backward(Leftmost(node.bytes), from, to, visit);
}

void BStarTree::WriteDiagnosticMap(const std::string& path) {
  std::string out;
  Dump(root_.offset, out);
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  fwrite(out.data(), 1, out.size(), file);
  fclose(file);
}

void BStarTree::Dump(uint32_t offset, std::string& out) {
  if (offset == 0) return;
  Node node = Load(offset);
  std::vector<Entry> entries = Entries(node);
  char line[1100];
  snprintf(line, sizeof line, "Examining Node at offset %d, size = %d\r\n", MessageInt(offset),
           MessageInt(Used(node.bytes)));
  out += line;
  for (size_t i = 0; i < entries.size(); ++i) {
    Dump(ChildBefore(node, entries, i), out);
    std::string_view key = KeyText(entries[i].key);
    snprintf(line, sizeof line, "%.*s, %d\r\n", static_cast<int>(key.size()), key.data(),
             entries[i].value);
    out += line;
  }
  Dump(entries.empty() ? Leftmost(node.bytes) : entries.back().right, out);
  snprintf(line, sizeof line, "Finished with Node at offset %d\r\n", MessageInt(offset));
  out += line;
}

void BStarTree::WriteBack() {
  Store(header_);
  Store(root_);
}
