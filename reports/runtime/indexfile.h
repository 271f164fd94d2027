// The report's index routines: inserting a key, clearing entries, walking the live entries
// between two keys in order, and finding a key, over the file layer's own index code with
// its node cache turned on, so that the reports, the interpreter and the action server
// keep one index the same way.
//
// Key texts are read as 56-byte fields up to a NUL and filled with blanks. Entries reach a
// report's routine as 64-byte copies whose key is blank-padded after a NUL (the interpreter
// may store a key ended by one), so a report comparing 56 bytes sees the index's order.
#pragma once
#include <cstdint>

// A report's routine for the live entries of a walk: the copy of the entry (key, child,
// address), its data address, the depth of its node (1 at the root) and the entry's byte
// offset in the index file. Its answer is ignored.
using ScanRoutine = int32_t (*)(uint8_t* entry, uint32_t address, int32_t depth, uint32_t offset);

// Turns the node cache on for the report's set, empty.
void BtreeInit();
// Adds an entry after every equal key, under the index as the file holds it; every node it
// changed is written back when it returns.
void BtreeInsert(const char* key, uint32_t address);
// Clears every live entry with the key and the address (none for address 0).
void BtreeDelete(const char* key, uint32_t address);
// Calls the routine for each live entry with from <= key <= to, in key order.
void BtreeScan(const char* from, const char* to, ScanRoutine routine);
// The address of the key's last live entry in key order (the newest of equal keys), 0 when
// it has none.
uint32_t BtreeFind(const char* key);
// As a scan routine, or called from one: clears the entry being visited, written through
// to the file. Answers 0.
int32_t ClearEntryAddress(uint8_t* entry, uint32_t address, int32_t depth, uint32_t offset);
// Writes back every node changed in the cache; BtreeReset then forgets every node.
void BtreeFlush();
void BtreeReset();
