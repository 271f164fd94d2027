// The index file: node reads and writes, insertion with node splits, clearing an entry,
// and the ordered walks between two keys.
#include <cstring>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/dbfiles/fileio.h"
#include "common/dbfiles/failure.h"
#include "common/dbfiles/nodecache.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

using Node = std::vector<uint8_t>;

// A sound index is a few levels deep; a damaged one whose children lead back up would
// otherwise be walked for ever.
constexpr uint32_t kDeepestLevel = 24;

Node ReadWholeNode(Database& db, uint32_t offset) {
  Node node(kNodeSize);
  if (offset % kNodeSize != 0 || ReadIndexNode(db, offset, node.data()) < kNodeSize) {
    Fail("btree.acc node at %u lies outside the index", offset);
  }
  return node;
}

// Node 0: the root's and the next free node's offsets.
Node ReadHeaderNode(Database& db) { return ReadWholeNode(db, 0); }

// The root's offset, read alone: every insert and walk starts from it.
uint32_t RootOffset(Database& db) {
  uint8_t word[4];
  if (ReadAt(db, DbFile::Index, word, sizeof word, 0) < sizeof word) Fail("btree.acc node at %u lies outside the index", 0u);
  return GetU32(word);
}

// A node of the tree at the depth below the root, checked for what would make the walks
// and inserts go wrong.
Node ReadNode(Database& db, uint32_t offset, uint32_t depth) {
  if (offset == 0) Fail("btree.acc node at %u lies outside the index", offset);
  if (depth > kDeepestLevel) Fail("btree.acc node at %u is deeper than %u levels", offset, kDeepestLevel);
  Node node = ReadWholeNode(db, offset);
  // A count beyond what a node holds at rest would index past the node's slots.
  if (NodeCount(node.data()) >= kSplitCount) {
    Fail("btree.acc node at %u holds %u entries", offset, NodeCount(node.data()));
  }
  return node;
}

void WriteNode(Database& db, const Node& node, uint32_t offset) {
  WriteIndexBytes(db, node.data(), kNodeSize, offset);
}

// Takes the next free node offset from the header node and advances it.
uint32_t AllocateNode(Database& db) {
  Node header = ReadHeaderNode(db);
  const uint32_t offset = GetU32(header.data() + 4);
  PutU32(header.data() + 4, offset + kNodeSize);
  WriteNode(db, header, 0);
  return offset;
}

// Copies the key into a slot up to and including its first NUL, at most 56 bytes.
void StoreKey(uint8_t* slot, const uint8_t* key) {
  for (uint32_t i = 0; i < kKeySize; ++i) {
    slot[i] = key[i];
    if (key[i] == 0) break;
  }
}

// Opens a gap at slot pos by moving entries pos .. count up one slot.
void OpenGap(Node& node, uint32_t pos, uint32_t count) {
  std::memmove(SlotAt(node.data(), pos + 1), SlotAt(node.data(), pos), (count + 1 - pos) * kSlotSize);
}

// Splits a full node: it keeps entries 1-63, entries 65-127 go to a new sibling and entry
// 64, given the sibling as its child, is copied to handedUp for the parent.
void SplitNode(Database& db, Node& node, uint32_t offset, uint8_t* handedUp) {
  SetNodeCount(node.data(), kKeptAfterSplit);
  WriteNode(db, node, offset);
  const uint32_t middle = kKeptAfterSplit + 1;
  std::memcpy(handedUp, SlotAt(node.data(), middle), kSlotSize);
  const uint32_t siblingOffset = AllocateNode(db);
  Node sibling = node;
  std::memmove(SlotAt(sibling.data(), 1), SlotAt(sibling.data(), middle + 1),
               kKeptAfterSplit * kSlotSize);
  SetSlotChild(sibling.data(), 0, GetU32(handedUp + 56));
  SetNodeCount(sibling.data(), kKeptAfterSplit);
  WriteNode(db, sibling, siblingOffset);
  PutU32(handedUp + 56, siblingOffset);
}

// Inserts into the subtree at offset after any equal keys. Answers true when the node
// split and handedUp holds the entry for the parent.
bool InsertIntoNode(Database& db, uint32_t offset, uint32_t depth, const uint8_t* key, uint32_t address,
                    uint8_t* handedUp) {
  Node node = ReadNode(db, offset, depth);
  const uint32_t count = NodeCount(node.data());
  uint32_t child = SlotChild(node.data(), 0);
  uint32_t pos = count + 1;
  for (uint32_t i = 1; i <= count; ++i) {
    if (CompareKeys(key, SlotAt(node.data(), i)) < 0) {
      pos = i;
      break;
    }
    child = SlotChild(node.data(), i);
  }
  if (child == 0) {
    OpenGap(node, pos, count);
    StoreKey(SlotAt(node.data(), pos), key);
    SetSlotChild(node.data(), pos, 0);
    SetSlotAddress(node.data(), pos, address);
  } else {
    uint8_t fromChild[kSlotSize];
    if (!InsertIntoNode(db, child, depth + 1, key, address, fromChild)) return false;
    OpenGap(node, pos, count);
    std::memcpy(SlotAt(node.data(), pos), fromChild, kSlotSize);
  }
  SetNodeCount(node.data(), count + 1);
  if (count + 1 < kSplitCount) {
    WriteNode(db, node, offset);
    return false;
  }
  SplitNode(db, node, offset, handedUp);
  return true;
}

struct WalkRange {
  const uint8_t* from;
  const uint8_t* to;
  const VisitPlacedEntry& visit;
};

// Visits one live entry of the node at the depth below the root and writes the entry back
// (with the cache on, through to the file) when the visit cleared its address.
void VisitSlot(Database& db, Node& node, uint32_t offset, uint32_t depth, uint32_t slot, const WalkRange& range) {
  const uint32_t address = SlotAddress(node.data(), slot);
  if (address == 0) return;
  const uint32_t entry = offset + slot * kSlotSize;
  const uint32_t kept = range.visit(SlotAt(node.data(), slot), address, depth + 1, entry);
  SetSlotAddress(node.data(), slot, kept);
  if (kept == 0) {
    WriteIndexBytes(db, SlotAt(node.data(), slot), kSlotSize, entry);
    FlushNodeCache(db);
  }
}

void WalkAscending(Database& db, uint32_t offset, uint32_t depth, const WalkRange& range) {
  if (offset == 0) return;
  Node node = ReadNode(db, offset, depth);
  const uint32_t count = NodeCount(node.data());
  uint32_t child = SlotChild(node.data(), 0);
  for (uint32_t i = 1; i <= count; ++i) {
    const uint8_t* key = SlotAt(node.data(), i);
    const bool fromReached = CompareKeys(range.from, key) <= 0;
    if (fromReached) WalkAscending(db, child, depth + 1, range);
    if (CompareKeys(key, range.to) > 0) return;
    if (fromReached) VisitSlot(db, node, offset, depth, i, range);
    child = SlotChild(node.data(), i);
  }
  if (CompareKeys(SlotAt(node.data(), count), range.to) <= 0) WalkAscending(db, child, depth + 1, range);
}

void WalkDescending(Database& db, uint32_t offset, uint32_t depth, const WalkRange& range) {
  if (offset == 0) return;
  Node node = ReadNode(db, offset, depth);
  for (uint32_t i = NodeCount(node.data()); i >= 1; --i) {
    const uint8_t* key = SlotAt(node.data(), i);
    const bool toReached = CompareKeys(key, range.to) <= 0;
    if (toReached) WalkDescending(db, SlotChild(node.data(), i), depth + 1, range);
    if (CompareKeys(key, range.from) < 0) return;
    if (toReached) VisitSlot(db, node, offset, depth, i, range);
  }
  WalkDescending(db, SlotChild(node.data(), 0), depth + 1, range);
}

// Inserts the key under the root, and above it a new root when the root split.
void InsertFromRoot(Database& db, const uint8_t* key, uint32_t address) {
  const uint32_t root = RootOffset(db);
  // Node 0 is the header: an insert into it would overwrite the root and free offsets.
  if (root == 0) Fail("btree.acc has no root block");
  uint8_t handedUp[kSlotSize];
  if (!InsertIntoNode(db, root, 0, key, address, handedUp)) return;
  // The root split: a new root holds the handed-up entry above the old root.
  Node header = ReadHeaderNode(db);
  const uint32_t newRoot = GetU32(header.data() + 4);
  PutU32(header.data() + 4, newRoot + kNodeSize);
  Node node(kNodeSize, 0);
  SetSlotChild(node.data(), 0, root);
  SetNodeCount(node.data(), 1);
  std::memcpy(SlotAt(node.data(), 1), handedUp, kSlotSize);
  WriteNode(db, node, newRoot);
  PutU32(header.data(), newRoot);
  WriteNode(db, header, 0);
}

void Walk(Database& db, const uint8_t* from, const uint8_t* to, bool backward, const VisitPlacedEntry& visit) {
  if (!backward && db.btree < 0) Fail("Btree not open");
  // A failure leaves no half-written change in the cache to be written later.
  try {
    const uint32_t root = RootOffset(db);
    const WalkRange range{from, to, visit};
    if (backward) {
      WalkDescending(db, root, 0, range);
    } else {
      WalkAscending(db, root, 0, range);
    }
  } catch (...) {
    DiscardNodeCache(db);
    throw;
  }
}

}  // namespace

void BtreeInsert(Database& db, const uint8_t* key, uint32_t address) {
  // With the cache on the insert starts from the file's own nodes, which another program
  // may have changed, and ends with every node it changed written back; a failure leaves
  // nothing of it in the cache.
  try {
    EmptyNodeCache(db);
    InsertFromRoot(db, key, address);
    FlushNodeCache(db);
  } catch (...) {
    DiscardNodeCache(db);
    throw;
  }
}

void Bdelspecific(Database& db, const uint8_t* key, uint32_t address) {
  if (address == 0) Fail("Bdelspecific with zero dadr key =%s", KeyText(key).c_str());
  MapRange(db, key, key, false,
           [address](const uint8_t*, uint32_t found) { return found == address ? 0u : found; });
}

void MapRange(Database& db, const uint8_t* from, const uint8_t* to, bool backward,
              const VisitEntry& visit) {
  Walk(db, from, to, backward,
       [&visit](const uint8_t* entry, uint32_t address, uint32_t, uint32_t) { return visit(entry, address); });
}

void MapRangePlaced(Database& db, const uint8_t* from, const uint8_t* to, const VisitPlacedEntry& visit) {
  Walk(db, from, to, false, visit);
}
