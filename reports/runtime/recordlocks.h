// The record locks of the report programs: the table SystemStatus, named shared memory
// "tarvo_status" of 2,000 bytes that every report process maps. Bytes 0-1599 hold 100
// process entries of 16 bytes (8 characters naming the report, the process id, 0 when free,
// and 4 more characters of the parameter text); bytes 1600-1999 hold 100 lock slots, each
// the disk address of a locked record or 0. The windowed host does not set the table up:
// a report that locks records calls CreateStatusBlock first.
#pragma once
#include <cstdint>

// Turns lock-table mode on, creates or opens the table and enters this process: entries of
// processes that no longer run are freed first, then the first entry that is free or
// already this process's takes its id and the report's name (the first 4 characters of
// the parameter text, blank-padded, or "tarvo" when the text begins with a blank) and
// characters 4-7 of the parameter text. Fatal "CreatFileMapping failed %s" when the table
// cannot be made.
void CreateStatusBlock();
// 1 when the address was stored in a free slot, 0 when a slot already holds it. Fatal
// "lockrec SystemStatus not set up" before CreateStatusBlock, "Too many lockrecs" when
// every slot is taken.
int32_t LockRec(uint32_t address);
// Clears the first slot holding the address: 1, or 0 when none holds it. Fatal as LockRec
// before CreateStatusBlock.
int32_t UnlockRec(uint32_t address);

// The report's record lock: LockRec and UnlockRec in lock-table mode; outside it a
// non-blocking lock of `size` bytes of the record file at the address (1 when taken).
int32_t RtLockRecord(uint32_t address, int32_t size);
void RtUnlockRecord(uint32_t address, int32_t size);
