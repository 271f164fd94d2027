// The open version-3 database set (data, index and lock file) and the routines every
// program uses to read, append, rewrite, delete and index its records. What the layer
// cannot do it reports as a dbfiles::Failure (common/dbfiles/failure.h).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/dbfiles/layout.h"

namespace dbfiles {

// The change a set has open (common/dbfiles/journal.h): its serial (0 when none), the data
// and index file sizes when it began, where its next saved piece goes in the lock file,
// and the ranges it has saved.
struct Journal {
  struct Range {
    DbFile file;
    uint64_t offset;
    uint32_t count;
  };
  uint64_t serial = 0;
  uint64_t dataSize = 0;
  uint64_t indexSize = 0;
  uint64_t end = 0;
  std::vector<Range> saved;
};

// The index node cache a program may turn on for its set (common/dbfiles/nodecache.h): six
// whole nodes, each with its offset (0: empty), whether it holds changes the file lacks, and
// the use count at its last use.
struct NodeCache {
  static constexpr uint32_t kSlots = 6;
  struct Slot {
    uint32_t offset = 0;
    bool dirty = false;
    uint32_t stamp = 0;
    std::vector<uint8_t> bytes;
  };
  Slot slots[kSlots];
  uint32_t uses = 0;
};

}  // namespace dbfiles

// One open file set with the process-wide state that lives beside it. The variant and
// the current entity outlive CloseDatabase and a later OpenDatabase.
struct Database {
  int data = -1;
  int btree = -1;
  int lock = -1;
  dbfiles::Variant variant = dbfiles::Variant::Acc;
  uint8_t entity[4] = {' ', ' ', ' ', ' '};
  uint8_t lastFoundKey[dbfiles::kKeySize + 1] = {};
  dbfiles::Journal journal;
  // Null unless the program turned the node cache on (UseNodeCache).
  std::unique_ptr<dbfiles::NodeCache> nodeCache;
};

// Opens data, lock and index file of the .acc set in the folder, or the .a34 set when
// data.acc cannot be opened, and rolls back a change that a killed writer left open. A
// program may name another index file (in the folder, or from the root) for either set.
// Answers "" or the first failure's text; files that opened stay open.
std::string OpenDatabase(Database& db, const std::string& folder = ".", const std::string& indexName = "");
void CloseDatabase(Database& db);
// Makes an empty set of the variant in the folder: an admin record whose pointer is the
// first record address, an index with an empty root node, a lock file. Refuses (answers
// false, last error set) when the data file already exists.
bool CreateDatabase(const std::string& folder, dbfiles::Variant variant);

// The whole-database lock on bytes 0-7 of the lock file, waited for in 100 ms steps. A
// writer of this layer first queues on the lock file's queue lock, so that a program that
// takes the database lock again and again cannot keep another waiting. Taking the lock
// rolls back a change that a killed writer left open.
void LockDatabase(Database& db);
void UnlockDatabase(Database& db);

// One change of the files under one hold of the whole-database lock: whatever a writer
// checks and writes inside it, no other writer sees half done, and a crash at any point
// leaves either the whole change or none of it (common/dbfiles/journal.h). Commit makes
// the change stand and releases the lock; a change left without Commit is rolled back.
class DatabaseChange {
 public:
  explicit DatabaseChange(Database& db);
  ~DatabaseChange();
  DatabaseChange(const DatabaseChange&) = delete;
  DatabaseChange& operator=(const DatabaseChange&) = delete;
  void Commit();

 private:
  Database& db_;
  bool held_ = true;
};

// Reads capacity bytes at the address and checks size and checksum; the buffer is zeroed
// past the record's size. On a bad record the message goes to *message and the answer is
// false, or it is reported as a failure when message is null.
bool ReadDataRecord(Database& db, uint8_t* buffer, uint32_t capacity, uint32_t address,
                    std::string* message = nullptr);
// Stores size and checksum in the buffer and writes length bytes at the address, which must
// lie at or after the first record address.
void WriteDataRecord(Database& db, uint8_t* buffer, uint32_t length, uint32_t address);
// The admin record at address 0 and its end-of-data pointer.
void ReadAdminRecord(Database& db, uint8_t* admin);
void WriteAdminRecord(Database& db, uint8_t* admin);
uint32_t DBasePointer(const uint8_t* admin);

// A record whose key-type byte (record byte 8) is 0 is deleted: such a record is stored
// but never indexed.
bool IsDeletedRecord(const uint8_t* record);

// Under one hold of the lock: stamps entity (and key type when given) into the record and
// appends it (AppendInChange). Answers the address.
uint32_t AppendRecord(Database& db, uint8_t* record, uint32_t length,
                      const char* keyType = nullptr, bool indexed = true);
// Inside a change: writes the record at the end of the data, advances the end pointer,
// then indexes its key unless indexed is false or the record is deleted. Answers the
// address.
uint32_t AppendInChange(Database& db, uint8_t* record, uint32_t length, bool indexed = true);
// Inside a change: replaces the record at the address, whose image as read inside the
// change is old, by the record. A record that fits the old size is written in place, padded
// with zeros to that size; a longer one moves to the end of the data and the old place
// becomes a deleted record. The index follows: the old key's entry goes when the key changes
// or the new record is deleted, the new key is indexed unless the new record is deleted.
// Answers the record's address, new when it moved.
uint32_t ReplaceRecord(Database& db, uint32_t address, const uint8_t* old, uint8_t* record,
                       uint32_t length);
// Under one hold of the lock: stamps entity and key type into the record, reads the record
// at the address and replaces it (ReplaceRecord).
void RewriteRecord(Database& db, uint8_t* record, uint32_t length, const char* keyType,
                   uint32_t address);
// Under one hold of the lock: removes the record's index entry and zeroes it.
void DeleteAtAddress(Database& db, uint32_t address);
// Zeroes the record in place, keeping its size; no lock, no index change.
void ZeroRecord(Database& db, uint32_t address);
void SetDBasePointer(Database& db, uint32_t address);
// Flips bit 2 of the first byte at the address (the low byte of the size field).
void DamageByte(Database& db, uint32_t address);

// The data file's size in bytes.
uint64_t DataFileSize(Database& db);
// Address of the next live record of the current entity after the address (of the key
// type when given), 0 at the end of the data.
uint32_t SuccAddress(Database& db, uint32_t address, const char* keyType = nullptr);
// Reads the record at the address (capacity 8192); with advance, answers the address of
// the next row record of the current entity (or simply the next record while the entity is
// blank), 0 at the end.
uint32_t ReadNextRow(Database& db, uint8_t* buffer, uint32_t address, bool advance,
                     std::string* message = nullptr);

// The 56-byte key of the current entity, the key type and the text (cut at its NUL or 50
// characters, blank-padded), then a NUL: 57 bytes.
void MakeKey(const Database& db, uint8_t* key, const char* keyType, const char* text);

// The index node cache, which only the report programs turn on: it keeps six nodes between
// calls, so walks and searches read a node from the file only when it is not held. Every
// index change of this layer starts an insert from the file's own nodes and ends with its
// changes written, so no program ever waits on a report's cache for an index it changed;
// walks read whatever the cache holds. UseNodeCache turns it on (or empties it) and sets its
// use count to 0; FlushNodeCache writes back every node changed in it; EmptyNodeCache writes
// back, then forgets every node.
void UseNodeCache(Database& db);
void FlushNodeCache(Database& db);
void EmptyNodeCache(Database& db);

// Index: insert (no lock of its own; an index whose header names no root is refused) and
// clear the entries holding a key and address.
void BtreeInsert(Database& db, const uint8_t* key, uint32_t address);
void Bdelspecific(Database& db, const uint8_t* key, uint32_t address);

// A walk's visit gets an entry's key and data address and answers the address to keep;
// 0 clears the entry in the file.
using VisitEntry = std::function<uint32_t(const uint8_t* key, uint32_t address)>;
// Walks the live entries between the keys, which the caller holds and may change while the
// walk runs.
void MapRange(Database& db, const uint8_t* from, const uint8_t* to, bool backward,
              const VisitEntry& visit);
// A walk's visit that also learns where the entry stands: it gets the entry's 64 bytes
// (key, child, address), its data address, the depth of its node (1 at the root) and the
// entry's byte offset in the index file.
using VisitPlacedEntry =
    std::function<uint32_t(const uint8_t* entry, uint32_t address, uint32_t depth, uint32_t offset)>;
// The ascending walk of MapRange with such a visit.
void MapRangePlaced(Database& db, const uint8_t* from, const uint8_t* to, const VisitPlacedEntry& visit);

// Searches over exactly equal keys (and, for NextInKeyType, the rest of the key type).
uint32_t FirstEqual(Database& db, const uint8_t* key);
uint32_t LastEqual(Database& db, const uint8_t* key);
uint32_t NextEqual(Database& db, const uint8_t* key, uint32_t address);
uint32_t NextInKeyType(Database& db, const uint8_t* key, uint32_t address);
// FirstEqual that leaves the last found key alone: it writes nothing the set holds, so
// threads may run it on one set at once.
uint32_t FirstEqualUnrecorded(Database& db, const uint8_t* key);
// The key of the entry found by the last FirstEqual, NextEqual or NextInKeyType.
std::string LastFoundKey(const Database& db);
