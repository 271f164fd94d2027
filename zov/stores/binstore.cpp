// BINStore files, free lists, Id stack and compaction.
#include "zov/stores/binstore.h"

#include <cstring>
#include <limits>

#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "zov/stores/compaction.h"
#include "zov/stores/storeerror.h"
#include "zov/stores/storefolder.h"

using namespace platform::bytes;

namespace {

// data.bin starts with this many zero bytes, so no record lies at offset 0. That leaves 0 free to
// mean an unused Id in index.bin and the end of a list in free.bin.
constexpr int64_t kDataHead = 1024;
// WriteData and DeleteData refuse shorter blocks. A freed block holds its list link in its first 8
// bytes, which this minimum leaves room for.
constexpr int64_t kSmallestBlock = 24;
constexpr uint32_t kErrorNegativeSeek = 131;
// Offsets are u64 in the files; the largest a Linux file offset can reach bounds them.
constexpr int64_t kLargestOffset = std::numeric_limits<int64_t>::max();

const OpenerNames kOpener = {"openbinstore", "binstore"};

// Compress opens new_files in this order, so entry i names new_files[i]; keep the two in step.
// sizes.bin is not listed because compaction changes neither Ids nor lengths.
const std::vector<CompactionSwap> kSwaps = {
    {"newdata.bin", "data.bin"},
    {"newindex.bin", "index.bin"},
    {"newadmin.bin", "admin.bin"},
    {"newfree.bin", "free.bin"},
};

// Slot i lies at 8 x i; a negative Id gives an offset that no seek reaches.
bool SlotOffset(int64_t slot, int64_t& offset) {
  // Dividing the limit instead of multiplying the slot keeps the test itself from overflowing.
  if (slot < 0 || slot > kLargestOffset / 8) {
    platform::SetLastError(kErrorNegativeSeek);
    return false;
  }
  offset = slot * 8;
  return true;
}

}  // namespace

BinStore::BinStore(const StorePath& folder) : folder_(folder) {
  if (!OpenStoreFolder(folder_, Files(), kSwaps, kOpener)) return;
  // Filling slot 0 makes SlotCount 1, so the first Id handed out is 1 and 0 can stand for no Id.
  WriteSlot(index_, 0, 0);
  const uint8_t zeros[kDataHead] = {};
  WriteBlock(0, zeros, kDataHead);
}

std::array<NamedFile, 5> BinStore::Files() {
  return {{{&data_, "data.bin"}, {&index_, "index.bin"}, {&free_, "free.bin"},
           {&admin_, "admin.bin"}, {&sizes_, "sizes.bin"}}};
}

int64_t BinStore::FileSize(const StoreFile& file) {
  int64_t size = 0;
  if (!file.Size(size)) StoreSystemFailure("BINStore _Size ");
  return size;
}

// The count of bytes read is not checked, and the buffer starts as zeros, so a slot past the end
// of the file reads as 0. WriteData counts on this for a length that never had a freed block.
uint64_t BinStore::ReadSlot(const StoreFile& file, int64_t slot) {
  int64_t offset = 0;
  if (!SlotOffset(slot, offset)) StoreSystemFailure("BINStore - SetFilePointerEx ");
  uint8_t bytes[8] = {};
  int64_t got = 0;
  if (!file.ReadAt(offset, bytes, 8, got)) StoreSystemFailure("BINStore _Rp - ReadFile ");
  return GetU64(bytes);
}

void BinStore::WriteSlot(StoreFile& file, int64_t slot, uint64_t value) {
  int64_t offset = 0;
  if (!SlotOffset(slot, offset)) StoreSystemFailure("BINStore - SetFilePointerEx ");
  uint8_t bytes[8];
  PutU64(bytes, value);
  if (!file.WriteAt(offset, bytes, 8)) StoreSystemFailure("BINStore _Wp - WriteFile ");
}

// The first 8 bytes of a freed block are the offset of the next freed block of the same length, 0
// at the end of the list.
uint64_t BinStore::ReadLink(int64_t offset) {
  uint8_t bytes[8] = {};
  int64_t got = 0;
  if (!data_.ReadAt(offset, bytes, 8, got)) StoreSystemFailure("BINStore _Rd - ReadFile ");
  return GetU64(bytes);
}

void BinStore::WriteBlock(int64_t offset, const void* bytes, int64_t length) {
  if (!data_.WriteAt(offset, bytes, length)) StoreSystemFailure("BINStore _Wb - ");
}

// Unlike ReadSlot this demands the full length, so a record cut short is a failure and not a run
// of zeros.
std::string BinStore::ReadBlock(int64_t offset, int64_t length) {
  std::string bytes(static_cast<size_t>(length), '\0');
  if (!data_.ReadExactly(offset, bytes.data(), length)) StoreSystemFailure("BINStore _Rb - ");
  return bytes;
}

int64_t BinStore::WriteData(std::string_view bytes) {
  int64_t length = static_cast<int64_t>(bytes.size());
  if (length < kSmallestBlock) StoreFailure("BINStore _WriteData, size < 24");
  // free.bin is indexed by block length: the list for 40-byte blocks has its head in slot 40, at
  // offset 320. Only an exact match is reused, so blocks are never divided or joined.
  int64_t head = static_cast<int64_t>(ReadSlot(free_, length));
  if (head == 0) {
    int64_t end = FileSize(data_);
    // Written as a subtraction because end + length could overflow.
    if (length > kLargestOffset - end) {
      StoreFailure("BINStore _WriteData, data.bin can not grow past %lld bytes",
                   static_cast<long long>(kLargestOffset));
    }
    WriteBlock(end, bytes.data(), length);
    return end;
  }
  // The link must be read before the block is written, since the new record overwrites it.
  WriteSlot(free_, length, ReadLink(head));
  WriteBlock(head, bytes.data(), length);
  return head;
}

// Pushes the block on the front of the list for its length and zeroes the rest of its bytes. With
// 1024 at the head of list 40, freeing offset 1064 writes the link 1024 into that block and then
// 1064 into slot 40.
void BinStore::DeleteData(int64_t offset, int64_t length) {
  if (offset == 0) StoreFailure("BINStore Delete Data zero pointer");
  if (length < kSmallestBlock) StoreFailure("BINStore _DeleteId %d, length < 24", MessageInt(offset));
  std::string block(static_cast<size_t>(length), '\0');
  PutU64(reinterpret_cast<uint8_t*>(block.data()), ReadSlot(free_, length));
  WriteBlock(offset, block.data(), length);
  WriteSlot(free_, length, static_cast<uint64_t>(offset));
}

// admin.bin is a stack of freed Ids with its top at the end. At 24 bytes the Id at offset 16 is
// taken and the file cut to 16; when it is empty, the Id is the first slot past the end of
// index.bin.
int64_t BinStore::NewId(int64_t offset) {
  int64_t stack = FileSize(admin_);
  int64_t id;
  if (stack >= 8) {
    uint8_t bytes[8] = {};
    int64_t got = 0;
    if (!admin_.ReadAt(stack - 8, bytes, 8, got)) StoreSystemFailure("BINStore _Rp - ReadFile ");
    id = static_cast<int64_t>(GetU64(bytes));
    if (id == 0) StoreFailure("_NewId Id = 0");
    if (!admin_.Truncate(stack - 8)) StoreSystemFailure("BINStore _Wp - WriteFile ");
  } else {
    id = SlotCount();
  }
  WriteSlot(index_, id, static_cast<uint64_t>(offset));
  return id;
}

void BinStore::DeleteId(int64_t id) {
  if (id == 0) StoreFailure("BINStore Delete Id = 0");
  // An unused Id has offset 0, which DeleteData refuses before anything is written, so deleting an
  // Id twice can not push it on the stack twice.
  DeleteData(static_cast<int64_t>(ReadSlot(index_, id)),
             static_cast<int64_t>(ReadSlot(sizes_, id)));
  WriteSlot(index_, id, 0);
  WriteSlot(sizes_, id, 0);
  WriteSlot(admin_, FileSize(admin_) / 8, static_cast<uint64_t>(id));
}

int64_t BinStore::SlotCount() { return FileSize(index_) / 8; }

int64_t BinStore::Put(std::string_view bytes) {
  // The data is written first, so a record that is too short or can not be stored uses up no Id.
  int64_t id = NewId(WriteData(bytes));
  WriteSlot(sizes_, id, bytes.size());
  return id;
}

bool BinStore::PutBack(int64_t id, std::string_view bytes) {
  int64_t offset = static_cast<int64_t>(ReadSlot(index_, id));
  if (offset == 0) return false;
  int64_t old_length = static_cast<int64_t>(ReadSlot(sizes_, id));
  int64_t length = static_cast<int64_t>(bytes.size());
  // With an equal length the record is overwritten where it lies, and neither index.bin nor the
  // free lists change.
  if (old_length == length) {
    WriteBlock(offset, bytes.data(), length);
    return true;
  }
  // The new block is stored before the old one is freed, so a refused write leaves the
  // record as it was; free lists are per length, so the file bytes come out the same.
  int64_t moved = WriteData(bytes);
  DeleteData(offset, old_length);
  WriteSlot(index_, id, static_cast<uint64_t>(moved));
  WriteSlot(sizes_, id, static_cast<uint64_t>(length));
  return true;
}

void BinStore::Delete(int64_t id) { DeleteId(id); }

std::optional<std::string> BinStore::Get(int64_t id) {
  int64_t offset = static_cast<int64_t>(ReadSlot(index_, id));
  if (offset == 0) return std::nullopt;
  int64_t length = static_cast<int64_t>(ReadSlot(sizes_, id));
  if (length < kSmallestBlock) {
    StoreFailure("BINGet Id %d, p = %d, size %d", MessageInt(id), MessageInt(offset),
                 MessageInt(length));
  }
  return ReadBlock(offset, length);
}

std::array<int64_t, 5> BinStore::FileSizes() {
  return {FileSize(data_), FileSize(index_), FileSize(free_), FileSize(admin_), FileSize(sizes_)};
}

// Scans the index slot by slot. With records at Ids 1 and 3 only, Next(0) is 1, Next(1) is 3 and
// Next(3) is 0.
int64_t BinStore::Next(int64_t id) {
  int64_t count = SlotCount();
  for (int64_t slot = id + 1; slot < count; ++slot) {
    if (ReadSlot(index_, slot) != 0) return slot;
  }
  return 0;
}

int64_t BinStore::Size(int64_t id) { return static_cast<int64_t>(ReadSlot(sizes_, id)); }

std::vector<std::pair<int64_t, int64_t>> BinStore::FreeStats() {
  std::vector<std::pair<int64_t, int64_t>> stats;
  int64_t lengths = FileSize(free_) / 8;
  for (int64_t length = 0; length < lengths; ++length) {
    uint64_t head = ReadSlot(free_, length);
    if (head == 0) continue;
    int64_t blocks = 0;
    for (uint64_t block = head; block != 0; block = ReadLink(static_cast<int64_t>(block))) {
      ++blocks;
    }
    stats.emplace_back(length, blocks);
  }
  return stats;
}

// Copies the live records in Id order into new files, leaves the new free.bin empty, and then
// swaps the new files in. Until the swap the current files are only read, so a failure while
// copying leaves the store as it was.
void BinStore::Compress() {
  StoreFile new_files[4];
  for (int i = 0; i < 4; ++i) {
    StorePath path = folder_.In(kSwaps[i].new_name);
    // kCreateNew needs the name to be free, so a file left by an earlier run is removed first.
    if (FileExists(path.path) && !RemoveFile(path.path)) {
      StoreSystemFailure("bincompress %s - ", path.shown.c_str());
    }
    if (!new_files[i].Open(path.path, StoreFile::Mode::kCreateNew)) {
      StoreSystemFailure("bincompress cant create %s because ", path.shown.c_str());
    }
  }
  BufferedAppender data(new_files[0]), index(new_files[1]), admin(new_files[2]);
  const uint8_t zeros[kDataHead] = {};
  bool ok = data.Append(zeros, kDataHead) && index.Append(zeros, 8);
  int64_t count = SlotCount();
  // The new index ends at the highest Id in use: freed Ids above it get no slot, and the
  // next Id taken from the stack writes its slot when it is used again.
  int64_t slots = 1;
  for (int64_t id = 1; ok && id < count; ++id) {
    uint8_t slot[8] = {};
    int64_t offset = static_cast<int64_t>(ReadSlot(index_, id));
    if (offset == 0) {
      PutU64(slot, static_cast<uint64_t>(id));
      // The zero slot keeps later Ids at 8 x Id. Freed Ids are pushed in ascending order, so after
      // compaction the highest one is reused first.
      ok = index.Append(zeros, 8) && admin.Append(slot, 8);
      continue;
    }
    int64_t length = static_cast<int64_t>(ReadSlot(sizes_, id));
    if (length < kSmallestBlock) {
      StoreFailure("BINCompress Id %d, p = %d, size %d", MessageInt(id), MessageInt(offset),
                   MessageInt(length));
    }
    std::string block = ReadBlock(offset, length);
    // Position is taken before the block is appended, because it is where the record will start.
    PutU64(slot, static_cast<uint64_t>(data.Position()));
    ok = index.Append(slot, 8) && data.Append(block.data(), length);
    slots = id + 1;
  }
  // The cut comes after the flush, when all slots are in the file. With six slots and only Ids 1
  // and 3 in use, slots is 4 and the index is cut to 32 bytes, while admin.bin lists 2, 4 and 5.
  ok = ok && data.Flush() && index.Flush() && admin.Flush() && new_files[1].Truncate(8 * slots);
  // Synced before the swap, so that a new file does not take an old one's place before its
  // contents are stored.
  for (StoreFile& file : new_files) ok = ok && file.Sync();
  if (!ok) StoreSystemFailure("bincompress - WriteFile ");
  for (StoreFile& file : new_files) file.Close();
  data_.Close();
  index_.Close();
  free_.Close();
  admin_.Close();
  std::string step;
  if (!CommitCompaction(folder_, kSwaps, step)) {
    StoreSystemFailure("bincompress can not replace %s because ", step.c_str());
  }
  ReopenStoreFiles(folder_, Files(), kOpener);
}
