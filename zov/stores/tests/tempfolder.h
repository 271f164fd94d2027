// A private temporary folder per test, removed with everything in it afterwards, and small
// file helpers for checking stored bytes.
#pragma once
#include <cstdint>
#include <string>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
int64_t FileBytes(const std::string& path);
// value as width little-endian bytes.
std::string LittleEndian(uint64_t value, int width);
// Little-endian u32 / u64 at an offset of a byte string.
uint32_t U32At(const std::string& bytes, size_t offset);
uint64_t U64At(const std::string& bytes, size_t offset);
