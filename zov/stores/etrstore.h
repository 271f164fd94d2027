// ETRStore: a persistent store of tuple images (ETR) in a folder of four files (data.etr,
// index.etr, free.etr, admin.etr), all numbers u32 little-endian, so every file stays below
// 4 GB. The design is BINStore's, except that a block's length is the image's own first u32,
// a freed block keeps that length followed by its free-list link, and a zero on the freed-Id
// stack is skipped. Failures throw StoreError.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zov/stores/storefolder.h"

class EtrStore {
 public:
  // Opens the store in folder, creating the folder when it is missing and the four files
  // when data.etr cannot be opened.
  explicit EtrStore(const StorePath& folder);

  // Stores an image (its first u32 is its length); returns the new Id.
  int64_t Put(std::string_view image);
  // Replaces the image of an Id; false when the Id is unused.
  bool PutBack(int64_t id, std::string_view image);
  void Delete(int64_t id);
  // The stored image, or nothing when the Id is unused.
  std::optional<std::string> Get(int64_t id);
  // Sizes of data.etr, index.etr, free.etr and admin.etr.
  std::array<int64_t, 4> FileSizes();
  int64_t Next(int64_t id);
  // The image's length: 0 for Id 0 or an Id beyond the index, nothing for an unused Id
  // inside the index.
  std::optional<int64_t> Size(int64_t id);
  std::vector<std::pair<int64_t, int64_t>> FreeStats();
  void Compress();

 private:
  int64_t FileSize(const StoreFile& file);
  uint32_t ReadSlot(const StoreFile& file, int64_t slot);
  void WriteSlot(StoreFile& file, int64_t slot, uint32_t value);
  uint32_t ReadWord(int64_t offset);
  void WriteBlock(int64_t offset, const void* bytes, int64_t length);
  std::string ReadBlock(int64_t offset, int64_t length);
  int64_t WriteData(std::string_view image);
  void DeleteData(int64_t offset);
  int64_t NewId(int64_t offset);
  void DeleteId(int64_t id);
  int64_t SlotCount();
  std::array<NamedFile, 4> Files();

  StorePath folder_;
  StoreFile data_, index_, free_, admin_;
};
