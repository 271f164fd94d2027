// Files opened by Windows path: open and create with Windows' creation modes, read, write,
// seek, size, and region locks. A file is a Linux descriptor (close-on-exec); every call sets
// the last error in Windows numbering.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

using FileHandle = int;
constexpr FileHandle kInvalidFile = -1;

// Access wanted.
enum : uint32_t { kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u };
// Sharing allowed to others. Linux has no share modes: they are accepted and not enforced;
// programs that must exclude each other use region locks.
enum : uint32_t { kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };
// What to do when the file exists or not.
enum Creation : uint32_t {
  kCreateNew = 1,        // fails with 80 when it exists
  kCreateAlways = 2,     // truncates an existing file (last error 183)
  kOpenExisting = 3,     // fails with 2 (or 3 for a missing folder) when it does not exist
  kOpenAlways = 4,       // creates when missing (last error 183 when it existed)
  kTruncateExisting = 5  // like kOpenExisting, then truncates
};

enum class SeekOrigin { kBegin, kCurrent, kEnd };

FileHandle OpenFile(std::string_view path, uint32_t access, uint32_t share, Creation creation);
bool CloseFile(FileHandle file);

// Reads up to size bytes; *done is 0 at the end of the file (still success).
bool ReadFile(FileHandle file, void* buffer, uint32_t size, uint32_t* done);
// Writes all size bytes unless an error stops it; *done tells how many went.
bool WriteFile(FileHandle file, const void* buffer, uint32_t size, uint32_t* done);

// The new position, or -1. A position before the start is refused (87).
int64_t SeekFile(FileHandle file, int64_t offset, SeekOrigin origin);
int64_t FileSize(FileHandle file);
// Cuts or extends the file at the current position.
bool SetEndOfFile(FileHandle file);
bool FlushFile(FileHandle file);

// Region locks on the open file description: they belong to this handle, conflict with
// every other handle (in this process or another) and do not vanish when another handle of
// the same file closes. A conflict fails with 33 unless wait is set. Length 0 locks nothing.
enum class LockMode { kShared, kExclusive };
bool LockRegion(FileHandle file, uint64_t offset, uint64_t length, LockMode mode, bool wait);
bool UnlockRegion(FileHandle file, uint64_t offset, uint64_t length);

// Sets the last error for a failed call on path with errno err: a missing name is 2 when
// its folder exists and 3 when it does not. Every call that fails on a path it was given,
// here and in the stores, names a missing part this one way.
void SetLastErrorForPath(const char* linux_path, int err);

}  // namespace platform
