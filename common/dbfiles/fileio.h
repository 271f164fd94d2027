// Positioned whole reads and writes of the database files, fatal on a system failure.
#pragma once
#include <cstdint>

namespace dbfiles {

// Reads up to count bytes at the offset; the bytes past the end of the file read as zero.
// A failed read ends the process with "<what> read failed <error name>".
void ReadAt(int fd, uint8_t* buffer, uint32_t count, uint64_t offset, const char* what);
// Writes all count bytes at the offset; a failed or short write ends the process with
// "<what> write failed <error name>".
void WriteAt(int fd, const uint8_t* buffer, uint32_t count, uint64_t offset, const char* what);

}  // namespace dbfiles
