// The index node cache: six slots of whole nodes with least-recently-used replacement and
// write-back.
#include "common/dbfiles/nodecache.h"

#include <cstring>

#include "common/dbfiles/database.h"
#include "common/dbfiles/fileio.h"

namespace dbfiles {

namespace {

using Slot = NodeCache::Slot;

// Offset 0 marks an empty slot, so callers send node 0 to the file before they look here;
// otherwise an empty slot would pass for the header.
Slot* Held(NodeCache& cache, uint32_t offset) {
  for (Slot& slot : cache.slots) {
    if (slot.offset == offset) return &slot;
  }
  return nullptr;
}

void WriteBack(Database& db, Slot& slot) {
  if (!slot.dirty) return;
  WriteAt(db, DbFile::Index, slot.bytes.data(), kNodeSize, slot.offset);
  // Cleared only once WriteAt has returned, so a failed write leaves the node marked as still owed
  // to the file.
  slot.dirty = false;
}

// The slot with the smallest stamp, written back and empty.
Slot& Victim(Database& db) {
  NodeCache& cache = *db.nodeCache;
  Slot* victim = &cache.slots[0];
  for (Slot& slot : cache.slots) {
    if (slot.stamp < victim->stamp) victim = &slot;
  }
  WriteBack(db, *victim);
  // Emptied before the caller refills it: if the coming read fails or falls short, no slot claims
  // a node whose bytes are already overwritten.
  victim->offset = 0;
  victim->stamp = 0;
  return *victim;
}

void Stamp(NodeCache& cache, Slot& slot) { slot.stamp = ++cache.uses; }

void Forget(NodeCache& cache) {
  // The slot's own buffer is moved back into it, so each keeps its allocated bytes while its
  // changes are dropped.
  for (Slot& slot : cache.slots) slot = Slot{0, false, 0, std::move(slot.bytes)};
}

}  // namespace

uint32_t ReadIndexNode(Database& db, uint32_t offset, uint8_t* node) {
  if (db.nodeCache == nullptr || offset == 0) return ReadAt(db, DbFile::Index, node, kNodeSize, offset);
  NodeCache& cache = *db.nodeCache;
  Slot* slot = Held(cache, offset);
  if (slot == nullptr) {
    slot = &Victim(db);
    const uint32_t read = ReadAt(db, DbFile::Index, slot->bytes.data(), kNodeSize, offset);
    if (read < kNodeSize) {
      std::memcpy(node, slot->bytes.data(), kNodeSize);
      return read;
    }
    slot->offset = offset;
  }
  Stamp(cache, *slot);
  std::memcpy(node, slot->bytes.data(), kNodeSize);
  return kNodeSize;
}

void WriteIndexBytes(Database& db, const uint8_t* bytes, uint32_t count, uint32_t offset) {
  // Offset 16500 lies in the node at 16384, 116 bytes in.
  const uint32_t node = offset - offset % kNodeSize;
  if (db.nodeCache == nullptr || node == 0) return WriteAt(db, DbFile::Index, bytes, count, offset);
  NodeCache& cache = *db.nodeCache;
  Slot* slot = Held(cache, node);
  if (slot == nullptr) {
    slot = &Victim(db);
    // A part of a node needs the rest of it; one the file lacks is written there alone.
    if (count < kNodeSize && ReadAt(db, DbFile::Index, slot->bytes.data(), kNodeSize, node) < kNodeSize) {
      return WriteAt(db, DbFile::Index, bytes, count, offset);
    }
    slot->offset = node;
  }
  std::memcpy(slot->bytes.data() + (offset - node), bytes, count);
  // The file gets these bytes only when the slot is reused or flushed; until then a reader must go
  // through ReadIndexNode to see them.
  slot->dirty = true;
  Stamp(cache, *slot);
}

void DiscardNodeCache(Database& db) noexcept {
  if (db.nodeCache != nullptr) Forget(*db.nodeCache);
}

}  // namespace dbfiles

using namespace dbfiles;

void UseNodeCache(Database& db) {
  if (db.nodeCache == nullptr) {
    db.nodeCache = std::make_unique<NodeCache>();
    for (NodeCache::Slot& slot : db.nodeCache->slots) slot.bytes.resize(kNodeSize);
  } else {
    EmptyNodeCache(db);
  }
  // Restarting the count is possible only because every slot is empty here, with stamp 0; a stamp
  // left from before would outrank newer uses.
  db.nodeCache->uses = 0;
}

void FlushNodeCache(Database& db) {
  if (db.nodeCache == nullptr) return;
  for (NodeCache::Slot& slot : db.nodeCache->slots) WriteBack(db, slot);
}

// Flushing has to come first, as discarding drops changed nodes unwritten.
void EmptyNodeCache(Database& db) {
  FlushNodeCache(db);
  DiscardNodeCache(db);
}
