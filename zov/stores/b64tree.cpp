// B64 tree file: node input and output, insert with splits, delete by marking, range walks
// and the per-node diagnosis.
#include "zov/stores/b64tree.h"

#include <cstring>
#include <limits>

#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "zov/stores/storeerror.h"

using namespace platform::bytes;

namespace {

constexpr int64_t kNodeHead = 16;
constexpr int64_t kEntryHead = 24;
constexpr int64_t kLargestUsed = B64Tree::kNodeSize - kNodeHead;
// A node with less free room than this after an insert is split.
constexpr int64_t kSplitRoom = 256;
constexpr int kDepthLimit = 10;
constexpr int64_t kLargestOffset = std::numeric_limits<int64_t>::max();

int64_t Leftmost(const NodePool::Buffer& bytes) {
  return static_cast<int64_t>(GetU64(bytes.data()));
}
int64_t Used(const NodePool::Buffer& bytes) {
  return static_cast<int64_t>(GetU64(bytes.data() + 8));
}

std::string MakeEntry(std::string_view key, int64_t right, int64_t value) {
  std::string entry(kEntryHead, '\0');
  uint8_t* head = reinterpret_cast<uint8_t*>(entry.data());
  PutU64(head, static_cast<uint64_t>(kEntryHead + static_cast<int64_t>(key.size())));
  PutU64(head + 8, static_cast<uint64_t>(right));
  PutU64(head + 16, static_cast<uint64_t>(value));
  entry += key;
  return entry;
}

}  // namespace

int B64KeyCompare(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  int order = common == 0 ? 0 : memcmp(a.data(), b.data(), common);
  if (order != 0) return order < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

B64Tree::B64Tree(const StorePath& path) {
  if (!file_.Open(path.path, StoreFile::Mode::kExisting)) {
    if (platform::GetLastError() != platform::kErrorFileNotFound) {
      StoreOperandFailure(true, "b64open can not open file %s because ", path.shown.c_str());
    }
    if (!file_.Open(path.path, StoreFile::Mode::kCreateNew)) {
      StoreOperandFailure(true, "b64open can not open or create file %s because ", path.shown.c_str());
    }
    WriteRootOffset(kNodeSize);
    if (!file_.WriteAt(kNodeSize, pool_.TakeZeroed().data(), kNodeSize)) {
      StoreSystemFailure("WriteFile in WriteB64Node failed because ");
    }
  }
  if (!file_.Size(size_)) StoreSystemFailure("SetFilePointerEx in ReadB64Admin failed because ");
  uint8_t bytes[8] = {};
  if (!file_.ReadExactly(0, bytes, 8)) StoreSystemFailure("ReadFile in ReadB64Admin failed because ");
  root_ = Load(static_cast<int64_t>(GetU64(bytes)));
}

void B64Tree::WriteRootOffset(int64_t offset) {
  uint8_t bytes[8];
  PutU64(bytes, static_cast<uint64_t>(offset));
  if (!file_.WriteAt(0, bytes, 8)) StoreSystemFailure("WriteFile in WriteB64ADmin failed because ");
}

B64Tree::Node B64Tree::Load(int64_t offset) {
  if (offset != 0 && offset == root_.offset) return {offset, pool_.CopyOf(root_.bytes)};
  if (offset < kNodeSize || offset > size_ - kNodeSize) {
    platform::SetLastError(platform::kErrorHandleEof);
    StoreSystemFailure("SetFilePointerEx in ReadB64Node failed because ");
  }
  Node node{offset, pool_.Take()};
  if (!file_.ReadExactly(offset, node.bytes.data(), kNodeSize)) {
    StoreSystemFailure("ReadFile in ReadB64Node failed because ");
  }
  if (Used(node.bytes) < 0 || Used(node.bytes) > kLargestUsed) {
    StoreFailure("ReadFile in ReadB64Node failed because node at offset %lld is damaged",
                 static_cast<long long>(offset));
  }
  return node;
}

void B64Tree::Update(const Node& node) {
  if (!file_.WriteAt(node.offset, node.bytes.data(), kNodeSize)) {
    StoreSystemFailure("WriteFile in UpdateB64Node failed because ");
  }
  if (node.offset == root_.offset && &node != &root_) {
    memcpy(root_.bytes.data(), node.bytes.data(), kNodeSize);
  }
}

int64_t B64Tree::Append(const Node& node) {
  if (size_ > kLargestOffset - kNodeSize) {
    StoreFailure("WriteFile in B64Add failed because the file would pass its largest offset");
  }
  int64_t offset = size_;
  if (!file_.WriteAt(offset, node.bytes.data(), kNodeSize)) {
    StoreSystemFailure("WriteFile in B64Add failed because ");
  }
  size_ += kNodeSize;
  return offset;
}

B64Tree::Entry B64Tree::EntryAt(const Node& node, int64_t position) {
  const uint8_t* base = node.bytes.data() + kNodeHead;
  int64_t room = Used(node.bytes) - position;
  int64_t length = room >= kEntryHead ? static_cast<int64_t>(GetU64(base + position)) : 0;
  if (length < kEntryHead || length > kEntryHead + kLargestKey || length > room) {
    StoreFailure("ReadFile in ReadB64Node failed because node at offset %lld is damaged",
                 static_cast<long long>(node.offset));
  }
  return {position, length, static_cast<int64_t>(GetU64(base + position + 8)),
          static_cast<int64_t>(GetU64(base + position + 16)),
          std::string_view(reinterpret_cast<const char*>(base) + position + kEntryHead,
                           static_cast<size_t>(length - kEntryHead))};
}

std::vector<B64Tree::Entry> B64Tree::Entries(const Node& node) {
  std::vector<Entry> entries;
  for (int64_t position = 0; position < Used(node.bytes);) {
    entries.push_back(EntryAt(node, position));
    position += entries.back().length;
  }
  return entries;
}

void B64Tree::Place(Node& node, int64_t position, std::string_view entry) {
  int64_t used = Used(node.bytes);
  int64_t length = static_cast<int64_t>(entry.size());
  if (used + length > kLargestUsed) {
    StoreFailure(used == 0           ? "B64Insert Order 0, Node size %d"
                 : position == 0     ? "B64Insert Left Insert Node size %d"
                 : position < used   ? "B64Insert in Position Node size %d"
                                     : "B64Insert Rightmost Insert Node size %d",
                 MessageInt(used));
  }
  uint8_t* base = node.bytes.data() + kNodeHead;
  pool_.Shift(base, static_cast<size_t>(position), static_cast<size_t>(position + length),
              static_cast<size_t>(used - position));
  memcpy(base + position, entry.data(), static_cast<size_t>(length));
  PutU64(node.bytes.data() + 8, static_cast<uint64_t>(used + length));
}

void B64Tree::Add(std::string_view key, int64_t value) {
  if (static_cast<int64_t>(key.size()) > kLargestKey) {
    StoreOperandFailure(false, "b64add, Maximum Record Size exceeded %d",
                        MessageInt(static_cast<int64_t>(key.size())));
  }
  std::optional<std::string> up = InsertInto(root_.offset, key, MakeEntry(key, 0, value), 0);
  if (!up) return;
  Node root{0, pool_.TakeZeroed()};
  PutU64(root.bytes.data(), static_cast<uint64_t>(root_.offset));
  Place(root, 0, *up);
  root.offset = Append(root);
  WriteRootOffset(root.offset);
  root_ = std::move(root);
}

std::optional<std::string> B64Tree::InsertInto(int64_t offset, std::string_view key,
                                               const std::string& entry, int depth) {
  if (++depth > kDepthLimit) StoreFailure("B64Insert, Depth (%d) Exceeded", kDepthLimit);
  Node node = Load(offset);
  int64_t used_before = Used(node.bytes);
  int64_t position = 0;
  int64_t child = Leftmost(node.bytes);
  while (position < used_before) {
    Entry passed = EntryAt(node, position);
    if (B64KeyCompare(passed.key, key) > 0) break;
    child = passed.right;
    position += passed.length;
  }
  std::optional<std::string> placed;
  if (child == 0) {
    placed = entry;
  } else {
    placed = InsertInto(child, key, entry, depth);
    if (!placed) return std::nullopt;
  }
  Place(node, position, *placed);
  int64_t used = Used(node.bytes);
  if (kLargestUsed - used >= kSplitRoom) {
    Update(node);
    return std::nullopt;
  }
  std::vector<Entry> entries = Entries(node);
  const Entry& middle = entries[entries.size() / 2];
  const uint8_t* area = node.bytes.data() + kNodeHead;
  Node sibling{0, pool_.TakeZeroed()};
  int64_t moved_from = middle.position + middle.length;
  PutU64(sibling.bytes.data(), static_cast<uint64_t>(middle.right));
  PutU64(sibling.bytes.data() + 8, static_cast<uint64_t>(used - moved_from));
  memcpy(sibling.bytes.data() + kNodeHead, area + moved_from, static_cast<size_t>(used - moved_from));
  std::string up(reinterpret_cast<const char*>(area) + middle.position,
                 static_cast<size_t>(middle.length));
  memset(node.bytes.data() + kNodeHead + middle.position, 0,
         static_cast<size_t>(used - middle.position));
  PutU64(node.bytes.data() + 8, static_cast<uint64_t>(middle.position));
  int64_t sibling_offset = Append(sibling);
  Update(node);
  PutU64(reinterpret_cast<uint8_t*>(up.data()) + 8, static_cast<uint64_t>(sibling_offset));
  return up;
}

void B64Tree::Delete(std::string_view key, int64_t value) { Mark(root_.offset, key, value); }

void B64Tree::Mark(int64_t offset, std::string_view key, int64_t value) {
  if (offset == 0) return;
  Node node = Load(offset);
  int64_t used = Used(node.bytes);
  int64_t child = Leftmost(node.bytes);
  for (int64_t position = 0; position < used;) {
    Entry entry = EntryAt(node, position);
    int order = B64KeyCompare(entry.key, key);
    if (order >= 0) Mark(child, key, value);
    if (order > 0) return;
    if (order == 0 && entry.value != 0 && (value == 0 || entry.value == value)) {
      PutU64(node.bytes.data() + kNodeHead + entry.position + 16, 0);
      Update(node);
    }
    child = entry.right;
    position += entry.length;
  }
  if (used > 0) Mark(child, key, value);
}

void B64Tree::WalkForward(std::string_view from, std::string_view to, const Visitor& visit) {
  Forward(root_.offset, from, to, visit);
}

bool B64Tree::Forward(int64_t offset, std::string_view from, std::string_view to,
                      const Visitor& visit) {
  if (offset == 0) return true;
  Node node = Load(offset);
  int64_t used = Used(node.bytes);
  int64_t child = Leftmost(node.bytes);
  for (int64_t position = 0; position < used;) {
    Entry entry = EntryAt(node, position);
    bool from_reached = B64KeyCompare(from, entry.key) <= 0;
    if (from_reached && !Forward(child, from, to, visit)) return false;
    // Entries past the range, and the children between them, hold nothing to visit.
    if (B64KeyCompare(entry.key, to) > 0) return true;
    if (from_reached && entry.value != 0 && !visit(entry.key, entry.value)) return false;
    child = entry.right;
    position += entry.length;
  }
  return used == 0 || Forward(child, from, to, visit);
}

void B64Tree::WalkBackward(std::string_view from, std::string_view to, const Visitor& visit) {
  Backward(root_.offset, from, to, visit);
}

bool B64Tree::Backward(int64_t offset, std::string_view from, std::string_view to,
                       const Visitor& visit) {
  if (offset == 0) return true;
  Node node = Load(offset);
  std::vector<Entry> entries = Entries(node);
  for (size_t i = entries.size(); i-- > 0;) {
    const Entry& entry = entries[i];
    if (B64KeyCompare(entry.key, to) > 0) continue;
    if (!Backward(entry.right, from, to, visit)) return false;
    // Everything left of a key below the range is below it too.
    if (B64KeyCompare(from, entry.key) > 0) return true;
    if (entry.value != 0 && !visit(entry.key, entry.value)) return false;
  }
  return Backward(Leftmost(node.bytes), from, to, visit);
}

std::vector<std::pair<int64_t, int64_t>> B64Tree::Diagnose() {
  std::vector<std::pair<int64_t, int64_t>> out;
  Visit(root_.offset, 0, out);
  return out;
}

void B64Tree::Visit(int64_t offset, int64_t depth, std::vector<std::pair<int64_t, int64_t>>& out) {
  if (offset == 0) return;
  Node node = Load(offset);
  std::vector<Entry> entries = Entries(node);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i == 0) Visit(Leftmost(node.bytes), depth + 1, out);
    Visit(entries[i].right, depth + 1, out);
  }
  out.emplace_back(depth, static_cast<int64_t>(entries.size()));
}
