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
// A node with less free space than this after an insert is split, so that every node in the
// file can take one more entry of the longest key.
constexpr int64_t kSplitRoom = 1023;
constexpr int64_t kFileLimit = int64_t{1} << 32;

const TreeLayout kLayout = {BStarTree::kNodeSize, 4, 4, 0, kNodeHead, true, 1,
                            BStarTree::kLargestKey, BStarKeyCompare};

int32_t ValueOf(const TreeNode::Entry& entry) {
  return static_cast<int32_t>(static_cast<uint32_t>(entry.value));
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

BStarTree::BStarTree(const StorePath& path) : windows_(file_, kNodeSize), cache_(NodeCache::kBudget / kNodeSize) {
  if (!file_.Open(path.path, StoreFile::Mode::kExisting)) {
    if (platform::GetLastError() != platform::kErrorFileNotFound) {
      StoreOperandFailure(true, "bopen can not open file %s because ", path.shown.c_str());
    }
    if (!file_.Open(path.path, StoreFile::Mode::kCreateNew)) {
      StoreOperandFailure(true, "bopen can not open or create file %s because ", path.shown.c_str());
    }
    TreeNode header(kLayout), root(kLayout);
    Append(header);
    Append(root);
    WriteRootOffset(kNodeSize);
  }
  if (!file_.Size(size_)) StoreSystemFailure("Reading B* tree node failed because ");
  if (size_ < kNodeSize) {
    StoreFailure("Reading B* tree node failed because Size of file less than seek size");
  }
  uint8_t header[8];
  if (!file_.ReadExactly(0, header, sizeof header)) {
    StoreSystemFailure("Reading B* tree node failed because ");
  }
  if (GetU32(header) < kNodeHead || GetU32(header) > kNodeSize) StoreFailure("Failed to ReadInKey");
  root_offset_ = GetU32(header + 4);
  Load(root_offset_);
}

BStarTree::NodeRef BStarTree::Load(uint32_t offset) {
  if (NodeRef known = cache_.Find(offset)) return known;
  if (int64_t{offset} + kNodeSize > size_) {
    StoreFailure("Reading B* tree node failed because Size of file less than seek size");
  }
  // Nodes lie on the node grid; an offset off it would be a second view of bytes that belong
  // to other nodes, whose kept entry index it would make wrong.
  if (offset % kNodeSize != 0) StoreFailure("Failed to ReadInKey");
  uint8_t* mapped = windows_.At(offset);
  if (mapped == nullptr) StoreSystemFailure("Reading B* tree node failed because ");
  auto node = std::make_shared<TreeNode>(kLayout, offset, mapped);
  switch (node->Index()) {
    case TreeNode::Damage::kNone:
      break;
    case TreeNode::Damage::kBadEntry:
      StoreFailure("Failed to ReadInKey");
    case TreeNode::Damage::kKeyTooLong:
      StoreFailure("UpdateKey failed");
  }
  cache_.Keep(node, offset == root_offset_);
  return node;
}

uint32_t BStarTree::Append(TreeNode& node) {
  // On the node grid, past any part of a node that an earlier failed write left at the end.
  const int64_t offset = NodeGridEnd(size_, kNodeSize);
  if (offset + kNodeSize > kFileLimit) {
    StoreFailure("Writing B* tree node failed because the file would pass 4 GB");
  }
  if (!file_.WriteAt(offset, node.bytes(), kNodeSize)) {
    StoreSystemFailure("Writing B* tree node failed because ");
  }
  size_ = offset + kNodeSize;
  uint8_t* mapped = windows_.At(offset);
  if (mapped == nullptr) StoreSystemFailure("Writing B* tree node failed because ");
  node.MoveTo(offset, mapped);
  return static_cast<uint32_t>(offset);
}

void BStarTree::WriteRootOffset(uint32_t offset) {
  uint8_t word[4];
  PutU32(word, offset);
  if (!file_.WriteAt(4, word, sizeof word)) StoreSystemFailure("Writing B* tree node failed because ");
  root_offset_ = offset;
}

void BStarTree::Place(TreeNode& node, size_t i, std::string_view entry) {
  if (static_cast<int64_t>(entry.size()) > node.Free()) StoreFailure("InsertIntoNode failed");
  node.Insert(i, entry);
}

std::optional<std::string> BStarTree::SplitIfFull(NodeRef& node) {
  if (node->Free() >= kSplitRoom) return std::nullopt;
  // The middle entry is the first whose end reaches half of the bytes in use.
  const int64_t half = (node->Used() - kNodeHead) / 2;
  size_t middle = 0;
  while (node->Start(middle + 1) - kNodeHead < half) ++middle;
  // The sibling is in the file before the node gives its entries up.
  auto sibling = std::make_shared<TreeNode>(kLayout);
  std::string up = node->CopyAfter(middle, *sibling);
  SetTreeEntryRight(kLayout, up, Append(*sibling));
  cache_.Keep(sibling, false);
  node->Truncate(middle);
  return up;
}

void BStarTree::GrowRoot(const std::string& entry) {
  auto root = std::make_shared<TreeNode>(kLayout);
  root->SetLeftmost(root_offset_);
  Place(*root, 0, entry);
  WriteRootOffset(Append(*root));
  cache_.Keep(root, true);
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
  std::optional<std::string> up =
      InsertInto(root_offset_, key, MakeTreeEntry(kLayout, key, 0, static_cast<uint32_t>(value)));
  if (up) GrowRoot(*up);
}

std::optional<std::string> BStarTree::InsertInto(uint32_t offset, std::string_view key,
                                                 const std::string& entry) {
  NodeRef node = Load(offset);
  // Equal keys are passed, so that a new key goes after the keys equal to it.
  size_t position = node->UpperBound(key);
  uint32_t child = static_cast<uint32_t>(node->ChildBefore(position));
  std::optional<std::string> placed = child == 0 ? entry : InsertInto(child, key, entry);
  if (!placed) return std::nullopt;
  cache_.MakeWritable(node);
  Place(*node, position, *placed);
  return SplitIfFull(node);
}

bool BStarTree::Delete(std::string_view key, int32_t value) {
  DeleteResult result = DeleteFrom(root_offset_, key, value);
  if (result.handed_up) GrowRoot(*result.handed_up);
  return result.deleted;
}

BStarTree::DeleteResult BStarTree::DeleteFrom(uint32_t offset, std::string_view key,
                                              int32_t value) {
  if (offset == 0) return {};
  NodeRef node = Load(offset);
  for (size_t i = node->LowerBound(key);; ++i) {
    const bool at_end = i >= node->Count();
    // Equal keys may also lie in the child before the entry, and the pair searched may be
    // one of them.
    DeleteResult below = DeleteFrom(static_cast<uint32_t>(node->ChildBefore(i)), key, value);
    if (below.deleted) {
      if (below.emptied_leaf) {
        cache_.MakeWritable(node);
        node->SetChildBefore(i, 0);
      } else if (below.handed_up) {
        cache_.MakeWritable(node);
        Place(*node, i, *below.handed_up);
        return {true, false, SplitIfFull(node)};
      }
      return {true, false, std::nullopt};
    }
    if (at_end) return {};
    TreeNode::Entry entry = node->At(i);
    if (BStarKeyCompare(entry.key, key) > 0) return {};
    if (ValueOf(entry) == value) return RemoveEntry(node, i);
  }
}

BStarTree::DeleteResult BStarTree::RemoveEntry(NodeRef& node, size_t i) {
  const int64_t right = node->At(i).right;
  std::optional<std::string> replacement;
  if (right != 0) replacement = TakeSmallest(static_cast<uint32_t>(right));
  cache_.MakeWritable(node);
  node->Remove(i);
  if (replacement) {
    SetTreeEntryRight(kLayout, *replacement, right);
    Place(*node, i, *replacement);
    return {true, false, SplitIfFull(node)};
  }
  bool emptied = node->Count() == 0 && node->Leftmost() == 0;
  return {true, emptied && node->offset() != root_offset_, std::nullopt};
}

std::optional<std::string> BStarTree::TakeSmallest(uint32_t offset) {
  NodeRef node = Load(offset);
  if (node->Leftmost() != 0) {
    std::optional<std::string> below = TakeSmallest(static_cast<uint32_t>(node->Leftmost()));
    if (below) return below;
  }
  if (node->Count() == 0) return std::nullopt;
  std::string taken = node->Image(0);
  cache_.MakeWritable(node);
  // Whatever lay right of the taken entry now lies left of the next one.
  node->SetLeftmost(node->At(0).right);
  node->Remove(0);
  return taken;
}

void BStarTree::WalkForward(std::string_view from, std::string_view to, const Visitor& visit) {
  Forward(root_offset_, from, to, visit);
}

bool BStarTree::Forward(uint32_t offset, std::string_view from, std::string_view to,
                        const Visitor& visit) {
  if (offset == 0) return true;
  ReadPin node(Load(offset));
  // Entries below the range, and the children left of them, hold nothing to visit.
  size_t i = node->LowerBound(from);
  for (; i < node->Count(); ++i) {
    if (!Forward(static_cast<uint32_t>(node->ChildBefore(i)), from, to, visit)) return false;
    // Read after the child's walk, whose lambda may have changed the tree.
    TreeNode::Entry entry = node->At(i);
    if (BStarKeyCompare(entry.key, to) > 0) return true;
    if (entry.value != 0 && !visit(entry.key, ValueOf(entry))) return false;
  }
  return Forward(static_cast<uint32_t>(node->ChildBefore(i)), from, to, visit);
}

void BStarTree::WalkBackward(std::string_view from, std::string_view to, const Visitor& visit) {
  Backward(root_offset_, from, to, visit);
}

bool BStarTree::Backward(uint32_t offset, std::string_view from, std::string_view to,
                         const Visitor& visit) {
  if (offset == 0) return true;
  ReadPin node(Load(offset));
  // The right child holds keys from its entry up, so it matters only when that key is in
  // range; once a key is below the range, everything left of it is too.
  for (size_t i = node->UpperBound(to); i-- > 0;) {
    if (!Backward(static_cast<uint32_t>(node->At(i).right), from, to, visit)) return false;
    // Read after the child's walk, whose lambda may have changed the tree.
    TreeNode::Entry entry = node->At(i);
    if (BStarKeyCompare(from, entry.key) > 0) return true;
    if (entry.value != 0 && !visit(entry.key, ValueOf(entry))) return false;
  }
  return Backward(static_cast<uint32_t>(node->Leftmost()), from, to, visit);
}

void BStarTree::WriteDiagnosticMap(const std::string& path) {
  std::string out;
  Dump(root_offset_, out);
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  fwrite(out.data(), 1, out.size(), file);
  fclose(file);
}

void BStarTree::Dump(uint32_t offset, std::string& out) {
  if (offset == 0) return;
  ReadPin node(Load(offset));
  char line[1100];
  snprintf(line, sizeof line, "Examining Node at offset %d, size = %d\r\n", MessageInt(offset),
           MessageInt(node->Used()));
  out += line;
  for (size_t i = 0; i < node->Count(); ++i) {
    Dump(static_cast<uint32_t>(node->ChildBefore(i)), out);
    TreeNode::Entry entry = node->At(i);
    std::string_view key = KeyText(entry.key);
    snprintf(line, sizeof line, "%.*s, %d\r\n", static_cast<int>(key.size()), key.data(),
             ValueOf(entry));
    out += line;
  }
  Dump(static_cast<uint32_t>(node->ChildBefore(node->Count())), out);
  snprintf(line, sizeof line, "Finished with Node at offset %d\r\n", MessageInt(offset));
  out += line;
}
