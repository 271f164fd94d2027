// BINStore: a persistent store of byte records in a folder of five files (data.bin,
// index.bin, sizes.bin, free.bin, admin.bin), all numbers u64 little-endian. A record gets
// an Id by which it is read, rewritten and deleted; freed blocks are kept in free lists by
// exact length and reused for records of that length. Failures throw StoreError.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zov/stores/storefolder.h"

class BinStore {
 public:
  // Opens the store in folder, creating the folder when it is missing and the five files
  // when data.bin cannot be opened.
  explicit BinStore(const StorePath& folder);

  // Stores a new record of at least 24 bytes; returns its Id.
  int64_t Put(std::string_view bytes);
  // Replaces the record of an Id; false when the Id is unused.
  bool PutBack(int64_t id, std::string_view bytes);
  void Delete(int64_t id);
  // The record's bytes, or nothing when the Id is unused.
  std::optional<std::string> Get(int64_t id);
  // Sizes of data.bin, index.bin, free.bin, admin.bin and sizes.bin.
  std::array<int64_t, 5> FileSizes();
  // The smallest used Id above id, 0 when none.
  int64_t Next(int64_t id);
  // The record's length, 0 when the Id is unused.
  int64_t Size(int64_t id);
  // (block length, number of freed blocks of that length) for each length that has any.
  std::vector<std::pair<int64_t, int64_t>> FreeStats();
  // Rewrites the store without freed blocks; Ids keep their numbers.
  void Compress();

 private:
  int64_t FileSize(const StoreFile& file);
  uint64_t ReadSlot(const StoreFile& file, int64_t slot);
  void WriteSlot(StoreFile& file, int64_t slot, uint64_t value);
  uint64_t ReadLink(int64_t offset);
  void WriteBlock(int64_t offset, const void* bytes, int64_t length);
  std::string ReadBlock(int64_t offset, int64_t length);
  int64_t WriteData(std::string_view bytes);
  void DeleteData(int64_t offset, int64_t length);
  int64_t NewId(int64_t offset);
  void DeleteId(int64_t id);
  int64_t SlotCount();
  std::array<NamedFile, 5> Files();

  StorePath folder_;
  StoreFile data_, index_, free_, admin_, sizes_;
};
