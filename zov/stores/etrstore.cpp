// ETRStore files, free lists, Id stack and compaction.
#include "zov/stores/etrstore.h"

#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "zov/stores/compaction.h"
#include "zov/stores/storeerror.h"
#include "zov/stores/storefolder.h"

using namespace platform::bytes;

namespace {

// Keeps length-prefixed images in data.etr and hands out numeric Ids whose slot in index.etr holds
// the image's offset. Storing writes the block first, into a freed block of exactly its length or
// at the end of data.etr, and then takes an Id from the stack in admin.etr or a new slot at the
// index's end. Deleting puts the block on its free list, zeroes the slot and pushes the Id. Zero
// stands for none in slots, list heads and links, which works because blocks start after the
// 1024-byte head. Compaction copies the live blocks into new files under unchanged Ids.
constexpr int64_t kDataHead = 1024;
// Leaves room for the two words a freed block has to hold: its length at 0 and its link at 4.
constexpr int64_t kSmallestBlock = 12;
constexpr uint32_t kErrorNegativeSeek = 131;
// Every offset in the files is a u32.
constexpr int64_t kFileLimit = int64_t{1} << 32;

const OpenerNames kOpener = {"openetrstore", "etrstore"};

// Compress opens its new files by position in this list: 0 is data, 1 index, 2 admin and 3 the
// free file, which it leaves empty. Files() has free and admin the other way round, so the two
// orders must not be mixed.
const std::vector<CompactionSwap> kSwaps = {
    {"newdata.etr", "data.etr"},
    {"newindex.etr", "index.etr"},
    {"newadmin.etr", "admin.etr"},
    {"newfree.etr", "free.etr"},
};

bool SlotOffset(int64_t slot, int64_t& offset) {
  if (slot < 0 || slot >= kFileLimit) {
    platform::SetLastError(kErrorNegativeSeek);
    return false;
  }
  offset = slot * 4;
  return true;
}

}  // namespace

EtrStore::EtrStore(const StorePath& folder) : folder_(folder) {
  if (!OpenStoreFolder(folder_, Files(), kSwaps, kOpener)) return;
  // Slot 0 is taken up here, so SlotCount() is 1 in a new store and the first Id is 1.
  WriteSlot(index_, 0, 0);
  const uint8_t zeros[kDataHead] = {};
  WriteBlock(0, zeros, kDataHead);
}

std::array<NamedFile, 4> EtrStore::Files() {
  return {{{&data_, "data.etr"}, {&index_, "index.etr"}, {&free_, "free.etr"}, {&admin_, "admin.etr"}}};
}

int64_t EtrStore::FileSize(const StoreFile& file) {
  int64_t size = 0;
  if (!file.Size(size)) StoreSystemFailure("ETRStore Size ");
  return size;
}

// A read past the end of the file succeeds and leaves the buffer zeroed, so a slot not yet written
// counts as 0: an empty free list or an unused Id.
uint32_t EtrStore::ReadSlot(const StoreFile& file, int64_t slot) {
  int64_t offset = 0;
  if (!SlotOffset(slot, offset)) StoreSystemFailure("ETRStore - SetFilePointer ");
  uint8_t bytes[4] = {};
  int64_t got = 0;
  if (!file.ReadAt(offset, bytes, 4, got)) StoreSystemFailure("ETRStore Rp - ReadFile ");
  return GetU32(bytes);
}

void EtrStore::WriteSlot(StoreFile& file, int64_t slot, uint32_t value) {
  int64_t offset = 0;
  if (!SlotOffset(slot, offset)) StoreSystemFailure("ETRStore - SetFilePointer ");
  // The last slot that fits is 1073741823, at offset 4294967292; the next one would start at 4 GB.
  if (offset + 4 > kFileLimit) StoreFailure("ETRStore Wp - slot %lld is past 4 GB", static_cast<long long>(slot));
  uint8_t bytes[4];
  PutU32(bytes, value);
  if (!file.WriteAt(offset, bytes, 4)) StoreSystemFailure("ETRStore Wp - WriteFile ");
}

uint32_t EtrStore::ReadWord(int64_t offset) {
  uint8_t bytes[4] = {};
  int64_t got = 0;
  if (!data_.ReadAt(offset, bytes, 4, got)) StoreSystemFailure("ETRStore Rd - ReadFile ");
  return GetU32(bytes);
}

void EtrStore::WriteBlock(int64_t offset, const void* bytes, int64_t length) {
  if (!data_.WriteAt(offset, bytes, length)) StoreSystemFailure("ETRStore Wb - ");
}

std::string EtrStore::ReadBlock(int64_t offset, int64_t length) {
  std::string bytes(static_cast<size_t>(length), '\0');
  if (!data_.ReadExactly(offset, bytes.data(), length)) StoreSystemFailure("ETRStore Rb - ");
  return bytes;
}

int64_t EtrStore::WriteData(std::string_view image) {
  int64_t length = static_cast<int64_t>(image.size());
  // The length test comes first, so the u32 is read only from an image of at least 12 bytes.
  if (length < kSmallestBlock ||
      GetU32(reinterpret_cast<const uint8_t*>(image.data())) != static_cast<uint64_t>(length)) {
    StoreFailure("ETRStore WriteData image size field does not match its length %lld",
                 static_cast<long long>(length));
  }
  // Its free-list slot, at 4 x length in free.etr, must lie below 4 GB as well.
  if (length >= kFileLimit / 4) {
    StoreFailure("ETRStore WriteData, image of %lld bytes is too large",
                 static_cast<long long>(length));
  }
  // A 20-byte image looks in slot 20, at byte 80 of free.etr. If that holds 1024, the word at 1024
  // must be 20, the link at 1028 becomes the new list head and the image goes to 1024.
  int64_t head = ReadSlot(free_, length);
  if (head == 0) {
    int64_t end = FileSize(data_);
    if (end + length > kFileLimit) {
      StoreFailure("ETRStore WriteData, data.etr can not grow past 4 GB");
    }
    WriteBlock(end, image.data(), length);
    return end;
  }
  uint32_t found = ReadWord(head);
  if (found != static_cast<uint64_t>(length)) {
    StoreFailure("ETRStore WriteData free block invalid size %d, %d", MessageInt(found),
                 MessageInt(length));
  }
  // The link has to be read before the image overwrites it.
  WriteSlot(free_, length, ReadWord(head + 4));
  WriteBlock(head, image.data(), length);
  return head;
}

void EtrStore::DeleteData(int64_t offset) {
  if (offset == 0) StoreFailure("ETRStore Delete Data zero pointer");
  int64_t length = ReadWord(offset);
  if (length < kSmallestBlock) StoreFailure("ETRStore DeleteId %d, length < 12", MessageInt(offset));
  std::string block(static_cast<size_t>(length), '\0');
  uint8_t* bytes = reinterpret_cast<uint8_t*>(block.data());
  PutU32(bytes, static_cast<uint32_t>(length));
  // The old list head becomes this block's link, so the block freed last is reused first.
  PutU32(bytes + 4, ReadSlot(free_, length));
  WriteBlock(offset, block.data(), length);
  WriteSlot(free_, length, static_cast<uint32_t>(offset));
}

int64_t EtrStore::NewId(int64_t offset) {
  int64_t stack = FileSize(admin_);
  int64_t id = 0;
  // An entry is cut off the stack before its Id is used, so the same entry is not handed out
  // twice.
  while (id == 0 && stack >= 4) {
    uint8_t bytes[4] = {};
    int64_t got = 0;
    if (!admin_.ReadAt(stack - 4, bytes, 4, got)) StoreSystemFailure("ETRStore Rp - ReadFile ");
    id = GetU32(bytes);
    stack -= 4;
    if (!admin_.Truncate(stack)) StoreSystemFailure("ETRStore Wp - WriteFile ");
  }
  // The stack gave nothing: a 12-byte index has slots 0 to 2, so the new Id is 3.
  if (id == 0) id = SlotCount();
  WriteSlot(index_, id, static_cast<uint32_t>(offset));
  return id;
}

void EtrStore::DeleteId(int64_t id) {
  if (id == 0) StoreFailure("ETRStore Delete Id = 0");
  // Fails on an unused Id, whose slot is 0, before anything is pushed, so a second delete cannot
  // put the Id on the stack again.
  DeleteData(ReadSlot(index_, id));
  WriteSlot(index_, id, 0);
  WriteSlot(admin_, FileSize(admin_) / 4, static_cast<uint32_t>(id));
}

int64_t EtrStore::SlotCount() { return FileSize(index_) / 4; }

// The block is written first, so a refused image uses up no Id.
int64_t EtrStore::Put(std::string_view image) { return NewId(WriteData(image)); }

bool EtrStore::PutBack(int64_t id, std::string_view image) {
  int64_t offset = ReadSlot(index_, id);
  if (offset == 0) return false;
  if (ReadWord(offset) == image.size()) {
    WriteBlock(offset, image.data(), static_cast<int64_t>(image.size()));
    return true;
  }
  // The new block is stored before the old one is freed, so a refused write leaves the
  // record as it was; free lists are per length, so the file bytes come out the same.
  int64_t moved = WriteData(image);
  DeleteData(offset);
  WriteSlot(index_, id, static_cast<uint32_t>(moved));
  return true;
}

void EtrStore::Delete(int64_t id) { DeleteId(id); }

std::optional<std::string> EtrStore::Get(int64_t id) {
  int64_t offset = ReadSlot(index_, id);
  if (offset == 0) return std::nullopt;
  int64_t length = ReadWord(offset);
  if (length < kSmallestBlock) {
    StoreFailure("ETRGet Id %d, p = %d, size %d", MessageInt(id), MessageInt(offset),
                 MessageInt(length));
  }
  return ReadBlock(offset, length);
}

std::array<int64_t, 4> EtrStore::FileSizes() {
  return {FileSize(data_), FileSize(index_), FileSize(free_), FileSize(admin_)};
}

// With the slots 0, 1024, 0, 1044, Next(0) is 1, Next(1) is 3 and Next(3) is 0, the end mark.
int64_t EtrStore::Next(int64_t id) {
  int64_t count = SlotCount();
  for (int64_t slot = id + 1; slot < count; ++slot) {
    if (ReadSlot(index_, slot) != 0) return slot;
  }
  return 0;
}

std::optional<int64_t> EtrStore::Size(int64_t id) {
  // Tested before ReadSlot, which fails on a negative Id and gives 0 for one past the index, just
  // as for an unused Id.
  if (id <= 0 || id >= SlotCount()) return 0;
  int64_t offset = ReadSlot(index_, id);
  if (offset == 0) return std::nullopt;
  return ReadWord(offset);
}

std::vector<std::pair<int64_t, int64_t>> EtrStore::FreeStats() {
  std::vector<std::pair<int64_t, int64_t>> stats;
  int64_t lengths = FileSize(free_) / 4;
  for (int64_t length = 0; length < lengths; ++length) {
    uint32_t head = ReadSlot(free_, length);
    if (head == 0) continue;
    int64_t blocks = 0;
    // The offset is widened before 4 is added, so the sum cannot wrap at 4 GB.
    for (uint32_t block = head; block != 0; block = ReadWord(int64_t{block} + 4)) ++blocks;
    stats.emplace_back(length, blocks);
  }
  return stats;
}

void EtrStore::Compress() {
  StoreFile new_files[4];
  for (int i = 0; i < 4; ++i) {
    StorePath path = folder_.In(kSwaps[i].new_name);
    // A file left under the new name has to go first, because kCreateNew refuses an existing one.
    if (FileExists(path.path) && !RemoveFile(path.path)) {
      StoreSystemFailure("etrcompress %s - ", path.shown.c_str());
    }
    if (!new_files[i].Open(path.path, StoreFile::Mode::kCreateNew)) {
      StoreSystemFailure("etrcompress cant create %s because ", path.shown.c_str());
    }
  }
  BufferedAppender data(new_files[0]), index(new_files[1]), admin(new_files[2]);
  const uint8_t zeros[kDataHead] = {};
  bool ok = data.Append(zeros, kDataHead) && index.Append(zeros, 4);
  int64_t count = SlotCount();
  // The new index ends at the highest Id in use: freed Ids above it get no slot, and the
  // next Id taken from the stack writes its slot when it is used again.
  int64_t slots = 1;
  for (int64_t id = 1; ok && id < count; ++id) {
    uint8_t slot[4] = {};
    int64_t offset = ReadSlot(index_, id);
    if (offset == 0) {
      PutU32(slot, static_cast<uint32_t>(id));
      ok = index.Append(zeros, 4) && admin.Append(slot, 4);
      continue;
    }
    int64_t length = ReadWord(offset);
    if (length < kSmallestBlock) {
      StoreFailure("ETRCompress Id %d, p = %d, size %d", MessageInt(id), MessageInt(offset),
                   MessageInt(length));
    }
    std::string block = ReadBlock(offset, length);
    // The position is taken before the block is appended: live blocks of 20 and 32 bytes get the
    // offsets 1024 and 1044.
    PutU32(slot, static_cast<uint32_t>(data.Position()));
    ok = index.Append(slot, 4) && data.Append(block.data(), length);
    slots = id + 1;
  }
  // The truncation follows the flush, which would otherwise write the cut slots again. With Ids 1
  // and 3 in use out of 1 to 5, slots is 4, the index ends at 16 bytes and the stack holds 2, 4,
  // 5.
  ok = ok && data.Flush() && index.Flush() && admin.Flush() && new_files[1].Truncate(4 * slots);
  for (StoreFile& file : new_files) ok = ok && file.Sync();
  if (!ok) StoreSystemFailure("etrcompress - WriteFile ");
  // A StoreFile keeps its exclusive lock until it is closed, and opening the same file a second
  // time is refused, so the new files are released before they are opened under their final names.
  for (StoreFile& file : new_files) file.Close();
  data_.Close();
  index_.Close();
  free_.Close();
  admin_.Close();
  std::string step;
  if (!CommitCompaction(folder_, kSwaps, step)) {
    StoreSystemFailure("etrcompress can not replace %s because ", step.c_str());
  }
  ReopenStoreFiles(folder_, Files(), kOpener);
}
