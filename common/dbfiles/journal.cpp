// The undo journal in the lock file: its header, its saved pieces, and rolling back.
#include "common/dbfiles/journal.h"

#include <algorithm>
#include <random>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/dbfiles/fileio.h"
#include "common/dbfiles/nodecache.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

namespace dbfiles {

namespace {

struct Header {
  uint64_t serial = 0;
  uint64_t dataSize = 0;
  uint64_t indexSize = 0;
};

struct Piece {
  DbFile file;
  uint64_t offset;
  std::vector<uint8_t> bytes;
};

// A serial that no earlier change of any process is likely to have used, so that pieces
// left in the lock file by an older change never pass for this one's.
uint64_t NewSerial() {
  static std::mt19937_64 numbers{std::random_device{}()};
  uint64_t serial = 0;
  while (serial == 0) serial = numbers();
  return serial;
}

// A header whose checksum fails (never written, or cut short) records no open change.
Header ReadHeader(Database& db) {
  uint8_t bytes[kJournalHeaderSize];
  ReadAt(db, DbFile::Lock, bytes, sizeof bytes, kJournalHeaderOffset);
  if (JournalChecksum(bytes, 24) != GetU64(bytes + 24)) return {};
  return {GetU64(bytes), GetU64(bytes + 8), GetU64(bytes + 16)};
}

void WriteHeader(Database& db, const Header& header) {
  uint8_t bytes[kJournalHeaderSize] = {};
  PutU64(bytes, header.serial);
  PutU64(bytes + 8, header.dataSize);
  PutU64(bytes + 16, header.indexSize);
  PutU64(bytes + 24, JournalChecksum(bytes, 24));
  WriteAt(db, DbFile::Lock, bytes, sizeof bytes, kJournalHeaderOffset);
}

// The pieces the change with the serial saved, in the order saved. The first piece whose
// head or bytes do not check ends the list: its writer was killed while saving it, so the
// write it guarded never happened.
std::vector<Piece> ReadPieces(Database& db, uint64_t serial) {
  std::vector<Piece> pieces;
  uint64_t at = kJournalPiecesOffset;
  for (;;) {
    uint8_t head[kJournalPieceHeadSize];
    if (ReadAt(db, DbFile::Lock, head, sizeof head, at) < sizeof head || GetU64(head) != serial) break;
    const uint32_t which = GetU32(head + 8);
    const uint32_t length = GetU32(head + 12);
    if (which > 1 || length == 0 || length > kJournalPieceLimit) break;
    Piece piece{which == 0 ? DbFile::Data : DbFile::Index, GetU64(head + 16), std::vector<uint8_t>(length)};
    if (ReadAt(db, DbFile::Lock, piece.bytes.data(), length, at + sizeof head) < length) break;
    if (JournalChecksum(piece.bytes.data(), length, JournalChecksum(head, 24)) != GetU64(head + 24)) break;
    pieces.push_back(std::move(piece));
    at += sizeof head + length;
  }
  return pieces;
}

uint64_t SizeAtStart(const Journal& journal, DbFile file) {
  return file == DbFile::Data ? journal.dataSize : journal.indexSize;
}

}  // namespace

bool ChangeLeftOpen(Database& db) { return ReadHeader(db).serial != 0; }

void RollBackOpenChange(Database& db) {
  db.journal.serial = 0;  // the restoring writes are not themselves saved
  const Header header = ReadHeader(db);
  if (header.serial == 0) return;
  // The nodes a cache holds may be the change's own.
  DiscardNodeCache(db);
  const std::vector<Piece> pieces = ReadPieces(db, header.serial);
  // Later pieces hold bytes that earlier writes of the change had already changed, so the
  // pieces go back newest first and the oldest copy of every byte is the one that stays.
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    WriteAt(db, piece->file, piece->bytes.data(), static_cast<uint32_t>(piece->bytes.size()), piece->offset);
  }
  if (FileSize(db, DbFile::Data) > header.dataSize) TruncateFile(db, DbFile::Data, header.dataSize);
  if (FileSize(db, DbFile::Index) > header.indexSize) TruncateFile(db, DbFile::Index, header.indexSize);
  WriteHeader(db, {});
}

void BeginChange(Database& db) {
  Journal& journal = db.journal;
  journal.dataSize = FileSize(db, DbFile::Data);
  journal.indexSize = FileSize(db, DbFile::Index);
  journal.end = kJournalPiecesOffset;
  journal.saved.clear();
  const uint64_t serial = NewSerial();
  WriteHeader(db, {serial, journal.dataSize, journal.indexSize});
  journal.serial = serial;
}

void SaveBeforeWrite(Database& db, DbFile file, uint64_t offset, uint32_t count) {
  Journal& journal = db.journal;
  if (journal.serial == 0) return;
  const uint64_t size = SizeAtStart(journal, file);
  if (offset >= size) return;
  count = static_cast<uint32_t>(std::min<uint64_t>(count, size - offset));
  // Bytes already saved by this change keep their oldest copy.
  for (const Journal::Range& range : journal.saved) {
    if (range.file == file && range.offset <= offset && offset + count <= range.offset + range.count) return;
  }
  std::vector<uint8_t> piece(kJournalPieceHeadSize + count);
  PutU64(piece.data(), journal.serial);
  PutU32(piece.data() + 8, file == DbFile::Data ? 0 : 1);
  PutU32(piece.data() + 12, count);
  PutU64(piece.data() + 16, offset);
  ReadAt(db, file, piece.data() + kJournalPieceHeadSize, count, offset);
  PutU64(piece.data() + 24, JournalChecksum(piece.data() + kJournalPieceHeadSize, count, JournalChecksum(piece.data(), 24)));
  WriteAt(db, DbFile::Lock, piece.data(), static_cast<uint32_t>(piece.size()), journal.end);
  journal.end += piece.size();
  journal.saved.push_back({file, offset, count});
}

void EndChange(Database& db) {
  db.journal.serial = 0;
  WriteHeader(db, {});
}

}  // namespace dbfiles
