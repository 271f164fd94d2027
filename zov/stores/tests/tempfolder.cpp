// Temporary folders and file helpers for the store tests.
#include "zov/stores/tests/tempfolder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/base/bytes.h"

using namespace platform::bytes;

// mkdtemp creates the folder and writes its unique name over the six X characters, so it needs a
// writable buffer and the path is copied only afterwards.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zovstoresXXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The error code keeps remove_all from throwing out of a destructor.
TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A file that can't be opened reads as an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces the old content. The stream closes on return, so a store opened next finds the new
// bytes.
void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

int64_t FileBytes(const std::string& path) {
  return static_cast<int64_t>(std::filesystem::file_size(path));
}

// Lowest byte first: 1024 in 4 bytes is 00 04 00 00. The width must not exceed 8, the size of the
// value.
std::string LittleEndian(uint64_t value, int width) {
  std::string bytes(static_cast<size_t>(width), '\0');
  for (int i = 0; i < width; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// The caller must make sure that four bytes exist from the offset on.
uint32_t U32At(const std::string& bytes, size_t offset) {
  return GetU32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

uint64_t U64At(const std::string& bytes, size_t offset) {
  return GetU64(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}
