// Key and record operations of the client over NRV_Request: create, read, write, find,
// delete, step, scan and prefix look-ups, with the find cache of keys found, the record
// cache of records read, the scan walker and the address iterator, and SaveRecord.
#pragma once
#include <cstdint>

struct LayoutField;
struct RecordNode;

// The company record node and the current company key (four characters, blanks until the
// company is read); the document engine sets them.
extern RecordNode* companyRecordNode;
extern char currentCompanyKey[4];

// Called with each key of a scan and its record's address; 0 deletes that key.
using ScanCallback = uint32_t (*)(const uint8_t* key, uint32_t address);

// 0, sending nothing, when the record's first key-field byte (byte 10) is a blank or a
// control character.
uint32_t NewRecordAt(uint8_t* record);
uint32_t RequestNewRecord(uint8_t* record, int32_t size);
void ClearScan();
void DeleteKey(const uint8_t* key, uint32_t address);
// The key's address, 0 when absent or when its key fields are blank.
uint32_t FindKey(const uint8_t* key);
uint32_t NextKey(const uint8_t* key, uint32_t address);
uint32_t PrevKey(const uint8_t* key, uint32_t address);
// The key found replaces key; limited keeps the step to keys sharing `match` leading bytes.
uint32_t NextKeyMatching(uint8_t* key, uint32_t address, uint8_t match, bool limited);
uint32_t PrevKeyMatching(uint8_t* key, uint32_t address, uint8_t match, bool limited);
uint32_t PrefixKey(uint8_t* key);
void ScanKeys(const uint8_t* low, const uint8_t* high, ScanCallback callback);
// Keys handed to the running scan's callback so far.
int32_t ScanCount();
// The addresses filed under key, one a call: 0 for the first, then the previous address.
uint32_t NextAddress(const uint8_t* key, uint32_t previous);
uint32_t CollectAddress(const uint8_t* key, uint32_t address);
// The address, or 0 when the record there is empty (its key starts with NUL).
uint32_t ReadRecordInto(uint8_t* buffer, int32_t size, uint32_t address);
// A new image as long as the record's size word; the caller frees it with Deallocate.
uint8_t* ReadRecord(uint32_t address);
void WriteRecordAt(uint8_t* record, int32_t size, uint32_t address);
void WriteRecordAndFree(uint8_t* record, uint32_t address);
void SaveRecord(RecordNode* node, int32_t size, uint32_t address);
int32_t CheckRecordHeader(const RecordNode* node);
int32_t KeySlotsFilled(const RecordNode* node);
int32_t FieldRecordKeyComplete(const LayoutField* field);
void FreeFindCache();
void FreeRecordCache();
void FreeAddressList();
