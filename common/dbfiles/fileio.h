// Positioned whole reads and writes of the database files. Inside a change, the bytes a
// write to the data or index file overwrites are saved in the change's journal first.
#pragma once
#include <cstdint>

#include "common/dbfiles/layout.h"

struct Database;

namespace dbfiles {

// Reads up to count bytes at the offset; the bytes past the end of the file read as zero.
// Answers how many came from the file. A failed read is reported as the failure
// "<file> read failed" with its system error.
uint32_t ReadAt(Database& db, DbFile file, uint8_t* buffer, uint32_t count, uint64_t offset);
// Writes all count bytes at the offset; a failed or short write is reported as the
// failure "<file> write failed" with its system error.
void WriteAt(Database& db, DbFile file, const uint8_t* buffer, uint32_t count, uint64_t offset);
// The file's size in bytes, and cutting it back to a size.
uint64_t FileSize(Database& db, DbFile file);
void TruncateFile(Database& db, DbFile file, uint64_t size);

}  // namespace dbfiles
