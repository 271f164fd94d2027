// The fixed shapes of the version-3 database files: record header and checksum, the admin
// record, record keys and their signed order, index nodes, and address units of the two
// file sets. Pure functions over caller-owned bytes; no file is touched here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace dbfiles {

constexpr uint32_t kAdminSize = 1024;        // the admin record at address 0
constexpr uint32_t kMinRecordSize = 60;      // header and key
constexpr uint32_t kMaxRecordSize = 8192;
constexpr uint32_t kKeySize = 56;
constexpr uint32_t kKeyOffset = 4;           // the key's place in a record
constexpr uint32_t kKeyTextSize = 50;        // key text after entity and key type
constexpr uint32_t kNodeSize = 8192;
constexpr uint32_t kSlotSize = 64;
constexpr uint32_t kSlotsPerNode = kNodeSize / kSlotSize;  // 128
constexpr uint32_t kSplitCount = 127;        // a node that reaches this count splits
constexpr uint32_t kKeptAfterSplit = 63;

// Which file set is open: byte addresses (.acc) or 4-byte-unit addresses (.a34).
enum class Variant { Acc = 0, A34 = 1 };

// The three files of a set.
enum class DbFile { Data, Index, Lock };

// The lock file: bytes 0-7 are the whole-database lock, the only bytes other programs use.
// Bytes 8-15 are a queue lock that this layer's writers pass through before they wait for
// the database lock. From byte 16 the lock file holds the undo journal of the change in
// progress: a 32-byte header (change serial, 0 when none is open; the data and index file
// sizes when it began; a checksum), then from byte 64 the saved pieces, each a 32-byte
// head (serial, file, length, offset, checksum) and the bytes a write overwrote.
constexpr uint64_t kLockRangeStart = 0;
constexpr uint64_t kQueueRangeStart = 8;
constexpr uint64_t kLockRangeLength = 8;
constexpr uint64_t kJournalHeaderOffset = 16;
constexpr uint32_t kJournalHeaderSize = 32;
constexpr uint64_t kJournalPiecesOffset = 64;
constexpr uint32_t kJournalPieceHeadSize = 32;
// The largest piece a change saves: a whole node or record.
constexpr uint32_t kJournalPieceLimit = 8192;
// FNV-1a over bytes, continued from a previous value (start with kChecksumSeed).
constexpr uint64_t kChecksumSeed = 14695981039346656037ull;
uint64_t JournalChecksum(const uint8_t* bytes, size_t count, uint64_t value = kChecksumSeed);

// Sum of bytes 4 .. length-1 taken unsigned, modulo 65536.
uint16_t RecordChecksum(const uint8_t* record, uint32_t length);
// Copies a record of length bytes to `to` and answers its checksum, in one pass over it.
uint16_t CopyRecordSummed(uint8_t* to, const uint8_t* record, uint32_t length);
// Stores length and checksum in bytes 0-3 of a record buffer.
void SealRecord(uint8_t* record, uint32_t length);

// Byte offset in the data file of an address.
uint64_t AddressToOffset(Variant variant, uint32_t address);
// Address units a record of this size takes: size (.acc) or (size + 3) / 4 (.a34).
uint32_t AddressSpan(Variant variant, uint32_t size);
// Address of the first record after the admin record: 1024 (.acc) or 256 (.a34).
uint32_t FirstRecordAddress(Variant variant);

// Signed byte order of keys, at most 56 bytes, ending early at a NUL both share: -1, 0, 1.
int CompareKeys(const uint8_t* a, const uint8_t* b);
// Two-character key type of a record type number: "01".."99", then "AA" for 100 onward.
std::string KeyTypeCode(int32_t type);
// The record's key as text: bytes up to the first NUL, at most 56.
std::string KeyText(const uint8_t* key);

// Index node slots: slot 0 holds the leftmost child and the entry count; slots 1..n the
// entries (key, child node offset, data address).
inline uint8_t* SlotAt(uint8_t* node, uint32_t slot) { return node + slot * kSlotSize; }
inline const uint8_t* SlotAt(const uint8_t* node, uint32_t slot) { return node + slot * kSlotSize; }
uint32_t NodeCount(const uint8_t* node);
void SetNodeCount(uint8_t* node, uint32_t count);
uint32_t SlotChild(const uint8_t* node, uint32_t slot);
void SetSlotChild(uint8_t* node, uint32_t slot, uint32_t child);
uint32_t SlotAddress(const uint8_t* node, uint32_t slot);
void SetSlotAddress(uint8_t* node, uint32_t slot, uint32_t address);

}  // namespace dbfiles
