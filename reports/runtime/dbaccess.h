// The report's direct road to the database files of its current folder: opening the set,
// reading and writing records with the report's own length and checksum rules, raw reads
// and writes of the index file, cutting the files back, flushing them, and the
// whole-database lock. All of it belongs to the report thread.
//
// The report installs no failure handler of the file layer (common/dbfiles/failure.h):
// these routines turn the layer's failures into the report's own fatal messages.
#pragma once
#include <cstdint>

#include "common/dbfiles/failure.h"

struct Database;

// Ends the report with the file layer's message for the failure.
[[noreturn]] void RtDatabaseFailure(const dbfiles::Failure& failure);
// Runs a call into the file layer, and ends the report on a failure it reports.
template <typename Call>
auto RtDatabaseCall(Call call) {
  try {
    return call();
  } catch (const dbfiles::Failure& failure) {
    RtDatabaseFailure(failure);
  }
}

// The set RtOpenDb opened (closed until then).
Database& ReportDatabase();

// Opens data, index and lock file of the .acc set, or the .a34 set when data.acc is
// missing; the environment variable "btree" names another index file. Fatal
// "\r?can't find data.acc" or "\r?can't find btree.acc" when either cannot be opened; a
// missing lock file only matters to the first RtLockDb.
void RtOpenDb();
void RtCloseDb();
// 1 when the .a34 set (addresses in 4-byte units) is open, else 0.
int32_t DbFourByteUnits();

// The checksum of the first n bytes of a record: the sum of bytes 4 .. n-1 kept to 16
// bits, 0 for a record shorter than 6 bytes.
uint16_t RtChecksum(const uint8_t* buffer, int32_t n);

// Reads the record at the address into the buffer of `size` bytes. Its stored length n
// counts when it lies in 0 .. size; a longer record (a type whose size grew) is checked
// whole and its first `size` bytes are given; any other length is read as `size`. A good
// record comes back with its checksum field 0 and, unless system call "D" turned checks
// off, zeros after n. A bad checksum is fatal ("\r?data.acc read checksum fail, disk
// address is: %u") unless checks are off, when the bytes come back as read. A failed read
// is told on standard error and leaves zeros.
void RtReadRecord(uint32_t address, uint8_t* buffer, int32_t size);
// Writes `size` bytes of the buffer as the record at the address with length `size` and
// its checksum; the buffer's checksum field is 0 again afterwards. Fatal
// "\r?data.acc write error, disk address is: %u" when the write fails,
// "\r?data.acc record of %d bytes cannot be written, disk address is: %u" for a size outside
// 4 .. 65535, and the file layer's own message for an address inside the admin record.
void RtWriteRecord(uint32_t address, uint8_t* buffer, int32_t size);
// Deletes the record held in the buffer: zeroes it over the length in its length field and
// writes it back with that length, so it keeps its length and its checksum is 0.
void RtWriteRecordClear(uint32_t address, uint8_t* buffer);

// `size` bytes of the index file at a byte offset; a failed read is told on standard error
// ("\r?b-tree read error") and leaves zeros, a failed write is fatal
// ("\r?btree.acc write error"). A write, like cutting the index, first empties the node
// cache, which would otherwise hold nodes the file no longer has.
void RtReadBtree(uint32_t offset, uint8_t* buffer, int32_t size);
void RtWriteBtree(uint32_t offset, const uint8_t* buffer, int32_t size);

// The host's own checked read: 0 good (checksum field cleared, zeros after the stored
// length), 1 the stored length exceeds `size`, 2 checksum mismatch.
int32_t DbReadRecord(uint8_t* buffer, int32_t size, uint32_t address);
// Cut the record file at a disk address, or the index file at a byte offset.
void DbTruncateData(uint32_t address);
void DbTruncateIndex(uint32_t offset);
// Writes both files through to the disk.
void DbFlush();

// The whole-database lock: RtLockDb flushes the run-time output, then waits for the lock
// (100 ms steps, without limit); RtUnlockDb lets it go. What the report writes while it
// holds the lock is one change of the files: a report killed, or closing the files, before
// RtUnlockDb leaves none of it (the next program to take the lock rolls it back). A second RtLockDb while
// the lock is held does nothing more. Fatal "(mlock) CreateFile lock.acc failed %s" when
// the lock file could not be opened, and "lock failed %s" or "unlock failed %s" with the
// error's name.
void RtLockDb();
void RtUnlockDb();
