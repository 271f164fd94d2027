// Record requests of a report in server-records mode, built in the report's one request
// area and sent over the action-server connection (TdpClientSocket). The area holds each
// request and then its reply; one request is in flight at a time.
//
// A request's header: u32 total length, "02WXX00" (class, workstation, instance), the code
// at 11, blanks at 12 and 13, s32 0 at 14, the disk address at 18, the largest reply
// accepted at 22, the data length counting itself at 26, the data from 30, and blanks to
// the end of the area. A key in the data is 56 bytes, blank-padded.
//
// Replies are read for no more than they hold: what a reply lacks reads as zeros.
#pragma once
#include <cstdint>

#include "reports/runtime/indexfile.h"

// FIND: the disk address of the key's record, 0 when the server knows none.
uint32_t FindRecordKey(const char* key);
// READ of `size` bytes at the address into the buffer: the record as the server sent it
// (its size word and a zero checksum first), zeros past what the reply holds.
void ServerReadRecord(uint8_t* buffer, uint32_t address, int32_t size);
// WRITE of the record at the address, or NEW (the server chooses the address and keeps the
// index): the record's first four bytes go as its u32 size. The answer is not examined.
void ServerWriteRecord(const uint8_t* buffer, uint32_t address, int32_t size);
void ServerNewRecord(const uint8_t* buffer, int32_t size);
// DEL of the record with the key at the address. The answer is not examined.
void ServerDeleteKey(const char* key, uint32_t address);
// BSCAN from one key to another in batches of at most 512 entries; the routine gets each
// entry's key (blank-padded) and address, depth and offset 0. A full batch holds its last
// entry back, and the next request resumes at that entry's key and address.
void ServerScan(const char* from, const char* to, ScanRoutine routine);
