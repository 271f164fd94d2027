// What Windows tells about a file: attribute bits, sizes and times as FILETIME values.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string_view>

#include "platform/files/file.h"

namespace platform {

enum : uint32_t {
  kAttributeReadOnly = 0x1,
  kAttributeHidden = 0x2,
  kAttributeSystem = 0x4,
  kAttributeDirectory = 0x10,
  kAttributeArchive = 0x20,
  kAttributeNormal = 0x80,
};
constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;

// FILETIME: 100-nanosecond intervals since 1 January 1601 (UTC).
uint64_t FileTimeFromTimespec(timespec time);
timespec TimespecFromFileTime(uint64_t file_time);

struct FileTimes {
  uint64_t creation = 0;
  uint64_t access = 0;
  uint64_t write = 0;
};

struct FileInfo {
  uint32_t attributes = 0;
  uint64_t size = 0;
  FileTimes times;
};

// Attributes as Windows would show them: folders 0x10, files 0x20 (archive), read-only
// when the owner may not write, hidden when the name starts with a dot.
uint32_t AttributesOf(const struct stat& st, std::string_view name);
FileInfo FileInfoOf(const struct stat& st, std::string_view name);

// kInvalidFileAttributes with the last error set when the file cannot be reached.
uint32_t GetFileAttributes(std::string_view path);
// Only the read-only bit has a Linux meaning (the write permission bits); the others are
// accepted and ignored.
bool SetFileAttributes(std::string_view path, uint32_t attributes);

bool GetFileInfo(std::string_view path, FileInfo* info);
bool GetFileInfo(FileHandle file, FileInfo* info);
// Sets the last-access and last-write times (null leaves one unchanged). Linux keeps no
// settable creation time.
bool SetFileTimes(FileHandle file, const uint64_t* access, const uint64_t* write);

}  // namespace platform
