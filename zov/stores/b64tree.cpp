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
constexpr int64_t kLargestUsed = B64Tree::kNodeSize - kNodeHead;
// A node with less free room than this after an insert is split.
constexpr int64_t kSplitRoom = 256;
constexpr int kDepthLimit = 10;
constexpr int64_t kLargestOffset = std::numeric_limits<int64_t>::max();

const TreeLayout kLayout = {B64Tree::kNodeSize, 8, 0, 8, kNodeHead, false, 0,
                            B64Tree::kLargestKey, B64KeyCompare};

int64_t ValueOf(const TreeNode::Entry& entry) { return static_cast<int64_t>(entry.value); }

}  // namespace

int B64KeyCompare(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  int order = common == 0 ? 0 : memcmp(a.data(), b.data(), common);
  if (order != 0) return order < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

B64Tree::B64Tree(const StorePath& path) : windows_(file_, kNodeSize), cache_(NodeCache::kBudget / kNodeSize) {
  if (!file_.Open(path.path, StoreFile::Mode::kExisting)) {
    if (platform::GetLastError() != platform::kErrorFileNotFound) {
      StoreOperandFailure(true, "b64open can not open file %s because ", path.shown.c_str());
    }
    if (!file_.Open(path.path, StoreFile::Mode::kCreateNew)) {
      StoreOperandFailure(true, "b64open can not open or create file %s because ", path.shown.c_str());
    }
    WriteRootOffset(kNodeSize);
    TreeNode empty(kLayout);
    if (!file_.WriteAt(kNodeSize, empty.bytes(), kNodeSize)) {
      StoreSystemFailure("WriteFile in WriteB64Node failed because ");
    }
  }
  if (!file_.Size(size_)) StoreSystemFailure("SetFilePointerEx in ReadB64Admin failed because ");
  uint8_t bytes[8] = {};
  if (!file_.ReadExactly(0, bytes, 8)) StoreSystemFailure("ReadFile in ReadB64Admin failed because ");
  root_offset_ = static_cast<int64_t>(GetU64(bytes));
  Load(root_offset_);
}

void B64Tree::WriteRootOffset(int64_t offset) {
  uint8_t bytes[8];
  PutU64(bytes, static_cast<uint64_t>(offset));
  if (!file_.WriteAt(0, bytes, 8)) StoreSystemFailure("WriteFile in WriteB64ADmin failed because ");
  root_offset_ = offset;
}

B64Tree::NodeRef B64Tree::Load(int64_t offset) {
  if (NodeRef known = cache_.Find(offset)) return known;
  if (offset < kNodeSize || offset > size_ - kNodeSize) {
    platform::SetLastError(platform::kErrorHandleEof);
    StoreSystemFailure("SetFilePointerEx in ReadB64Node failed because ");
  }
  // Nodes lie on the node grid; an offset off it would be a second view of bytes that belong
  // to other nodes, whose kept entry index it would make wrong.
  if (offset % kNodeSize != 0) {
    StoreFailure("ReadFile in ReadB64Node failed because node at offset %lld is damaged",
                 static_cast<long long>(offset));
  }
  uint8_t* mapped = windows_.At(offset);
  if (mapped == nullptr) StoreSystemFailure("ReadFile in ReadB64Node failed because ");
  auto node = std::make_shared<TreeNode>(kLayout, offset, mapped);
  if (node->Index() != TreeNode::Damage::kNone) {
    StoreFailure("ReadFile in ReadB64Node failed because node at offset %lld is damaged",
                 static_cast<long long>(offset));
  }
  cache_.Keep(node, offset == root_offset_);
  return node;
}

int64_t B64Tree::Append(TreeNode& node) {
  if (size_ > kLargestOffset - 2 * kNodeSize) {
    StoreFailure("WriteFile in B64Add failed because the file would pass its largest offset");
  }
  // On the node grid, past any part of a node that an earlier failed write left at the end.
  const int64_t offset = NodeGridEnd(size_, kNodeSize);
  if (!file_.WriteAt(offset, node.bytes(), kNodeSize)) {
    StoreSystemFailure("WriteFile in B64Add failed because ");
  }
  size_ = offset + kNodeSize;
  uint8_t* mapped = windows_.At(offset);
  if (mapped == nullptr) StoreSystemFailure("WriteFile in B64Add failed because ");
  node.MoveTo(offset, mapped);
  return offset;
}

void B64Tree::Place(TreeNode& node, size_t i, std::string_view entry) {
  const int64_t used = node.Used();
  const int64_t position = node.Start(i) - kNodeHead;
  if (used + static_cast<int64_t>(entry.size()) > kLargestUsed) {
    StoreFailure(used == 0           ? "B64Insert Order 0, Node size %d"
                 : position == 0     ? "B64Insert Left Insert Node size %d"
                 : position < used   ? "B64Insert in Position Node size %d"
                                     : "B64Insert Rightmost Insert Node size %d",
                 MessageInt(used));
  }
  node.Insert(i, entry);
}

void B64Tree::Add(std::string_view key, int64_t value) {
  if (static_cast<int64_t>(key.size()) > kLargestKey) {
    StoreOperandFailure(false, "b64add, Maximum Record Size exceeded %d",
                        MessageInt(static_cast<int64_t>(key.size())));
  }
  std::optional<std::string> up =
      InsertInto(root_offset_, key, MakeTreeEntry(kLayout, key, 0, static_cast<uint64_t>(value)), 0);
  if (!up) return;
  auto root = std::make_shared<TreeNode>(kLayout);
  root->SetLeftmost(root_offset_);
  Place(*root, 0, *up);
  WriteRootOffset(Append(*root));
  cache_.Keep(root, true);
}

std::optional<std::string> B64Tree::InsertInto(int64_t offset, std::string_view key,
                                               const std::string& entry, int depth) {
  if (++depth > kDepthLimit) StoreFailure("B64Insert, Depth (%d) Exceeded", kDepthLimit);
  NodeRef node = Load(offset);
  // Equal keys are passed, so that a new key goes after the keys equal to it.
  size_t position = node->UpperBound(key);
  int64_t child = node->ChildBefore(position);
  std::optional<std::string> placed = child == 0 ? entry : InsertInto(child, key, entry, depth);
  if (!placed) return std::nullopt;
  cache_.MakeWritable(node);
  Place(*node, position, *placed);
  if (kLargestUsed - node->Used() >= kSplitRoom) return std::nullopt;
  // The sibling is in the file before the node gives its entries up.
  const size_t middle = node->Count() / 2;
  auto sibling = std::make_shared<TreeNode>(kLayout);
  std::string up = node->CopyAfter(middle, *sibling);
  SetTreeEntryRight(kLayout, up, Append(*sibling));
  cache_.Keep(sibling, false);
  node->Truncate(middle);
  return up;
}

void B64Tree::Delete(std::string_view key, int64_t value) { Mark(root_offset_, key, value); }

void B64Tree::Mark(int64_t offset, std::string_view key, int64_t value) {
  if (offset == 0) return;
  NodeRef node = Load(offset);
  size_t i = node->LowerBound(key);
  for (; i < node->Count(); ++i) {
    Mark(node->ChildBefore(i), key, value);
    TreeNode::Entry entry = node->At(i);
    if (B64KeyCompare(entry.key, key) > 0) return;
    if (entry.value != 0 && (value == 0 || ValueOf(entry) == value)) {
      cache_.MakeWritable(node);
      node->SetValue(i, 0);
    }
  }
  if (node->Count() > 0) Mark(node->ChildBefore(i), key, value);
}

void B64Tree::WalkForward(std::string_view from, std::string_view to, const Visitor& visit) {
  Forward(root_offset_, from, to, visit);
}

bool B64Tree::Forward(int64_t offset, std::string_view from, std::string_view to,
                      const Visitor& visit) {
  if (offset == 0) return true;
  ReadPin node(Load(offset));
  // Entries below the range, and the children left of them, hold nothing to visit.
  size_t i = node->LowerBound(from);
  for (; i < node->Count(); ++i) {
    if (!Forward(node->ChildBefore(i), from, to, visit)) return false;
    // Read after the child's walk, whose lambda may have changed the tree.
    TreeNode::Entry entry = node->At(i);
    // Entries past the range, and the children between them, hold nothing to visit.
    if (B64KeyCompare(entry.key, to) > 0) return true;
    if (entry.value != 0 && !visit(entry.key, ValueOf(entry))) return false;
  }
  return node->Count() == 0 || Forward(node->ChildBefore(i), from, to, visit);
}

void B64Tree::WalkBackward(std::string_view from, std::string_view to, const Visitor& visit) {
  Backward(root_offset_, from, to, visit);
}

bool B64Tree::Backward(int64_t offset, std::string_view from, std::string_view to,
                       const Visitor& visit) {
  if (offset == 0) return true;
  ReadPin node(Load(offset));
  for (size_t i = node->UpperBound(to); i-- > 0;) {
    if (!Backward(node->At(i).right, from, to, visit)) return false;
    // Read after the child's walk, whose lambda may have changed the tree.
    TreeNode::Entry entry = node->At(i);
    // Everything left of a key below the range is below it too.
    if (B64KeyCompare(from, entry.key) > 0) return true;
    if (entry.value != 0 && !visit(entry.key, ValueOf(entry))) return false;
  }
  return Backward(node->Leftmost(), from, to, visit);
}

std::vector<std::pair<int64_t, int64_t>> B64Tree::Diagnose() {
  std::vector<std::pair<int64_t, int64_t>> out;
  Visit(root_offset_, 0, out);
  return out;
}

void B64Tree::Visit(int64_t offset, int64_t depth, std::vector<std::pair<int64_t, int64_t>>& out) {
  if (offset == 0) return;
  ReadPin node(Load(offset));
  for (size_t i = 0; i < node->Count(); ++i) {
    if (i == 0) Visit(node->Leftmost(), depth + 1, out);
    Visit(node->At(i).right, depth + 1, out);
  }
  out.emplace_back(depth, static_cast<int64_t>(node->Count()));
}
