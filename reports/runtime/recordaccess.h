// The report's record routines: every record a report reads or writes goes through them.
// Each call follows the server-records flag of the global frame: 'Y' sends record requests
// to the action server over the connection the report made (reports/runtime/recordserver.h);
// anything else works on the database files of the current folder (dbaccess.h, indexfile.h).
//
// A key is a text of at most 56 characters, ended by a NUL or by its width; it is sent and
// looked up blank-padded to 56. A record buffer begins with its u16 size and u16 checksum
// and its 56-byte key at offset 4; after a good read the checksum field is 0, so the first
// four bytes read as a u32 give the record's size.
#pragma once
#include <cstdint>

#include "reports/runtime/indexfile.h"

// Buffer sizes a record read or write accepts.
constexpr int32_t kSmallestRecordBuffer = 16;
constexpr int32_t kLargestRecordBuffer = 8192;

// True while records come through the action server.
bool ServerRecords();

// The disk address of the key's record, 0 when it has none. Direct: the newest of equal
// keys; through the server, the key the server finds.
uint32_t LookupKey(const char* key);
// Reads the record at the address into the buffer of `size` bytes. Fatal
// "Read - invalid record size %d" for a size outside 16 .. 8,192.
void GetRecord(uint8_t* buffer, uint32_t address, int32_t size);
// Writes `size` bytes of the buffer as the record at the address. Fatal
// "Write - invalid record size %d" for a size outside 16 .. 8,192.
void PutRecord(uint8_t* buffer, uint32_t address, int32_t size);
// Appends the record and enters its key (buffer offset 4) in the index; the address is not
// told. Direct, the append and the index entry are one change under the database lock.
void AddRecord(uint8_t* buffer, int32_t size);
// Deletes the record the buffer holds as read from the address: its index entry goes and
// the stored record keeps its size with zero contents.
void RemoveKey(uint8_t* buffer, uint32_t address);
// Calls the routine for every index entry whose key lies between the two keys, in key
// order, with the entry (its key first, blank-padded) and its disk address. Direct, the
// routine also gets the entry's depth and byte offset in the index; through the server,
// both are 0. The routine may itself call the routines here.
void ScanKeyRange(const char* from, const char* to, ScanRoutine routine);
// Stores the record under its own key: added when the key is new, rewritten in place over a
// stored record of the same size, else the stored record is deleted and the record added.
void WriteRecordByKey(uint8_t* buffer, int32_t size);
// Sets n bytes to 0 (nothing for n <= 0).
void ZeroFill(uint8_t* address, int32_t n);
