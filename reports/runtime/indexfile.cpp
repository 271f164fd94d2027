// The report's index routines over the file layer's inserts and walks.
#include "reports/runtime/indexfile.h"

#include <cstring>

#include "common/dbfiles/database.h"
#include "reports/runtime/dbaccess.h"
#include "reports/runtime/texts.h"

using namespace dbfiles;

namespace {

// The key a report names: up to a NUL, blanks to 56 bytes, then a NUL.
struct PaddedKey {
  explicit PaddedKey(const char* text) { TextToField(bytes, text, kKeySize); }
  uint8_t bytes[kKeySize + 1] = {};
};

// Set by ClearEntryAddress while a routine visits an entry.
bool clear_requested = false;

}  // namespace

void BtreeInit() {
  RtDatabaseCall([] { UseNodeCache(ReportDatabase()); });
}

void BtreeInsert(const char* key, uint32_t address) {
  const PaddedKey padded(key);
  RtDatabaseCall([&] { BtreeInsert(ReportDatabase(), padded.bytes, address); });
}

void BtreeDelete(const char* key, uint32_t address) {
  if (address == 0) return;  // a cleared entry holds 0 and is never visited
  const PaddedKey padded(key);
  RtDatabaseCall([&] { Bdelspecific(ReportDatabase(), padded.bytes, address); });
}

void BtreeScan(const char* from, const char* to, ScanRoutine routine) {
  const PaddedKey low(from);
  const PaddedKey high(to);
  auto visit = [routine](const uint8_t* entry, uint32_t address, uint32_t depth, uint32_t offset) {
    uint8_t copy[kSlotSize];
    std::memcpy(copy, entry, kSlotSize);
    uint8_t* end = static_cast<uint8_t*>(std::memchr(copy, 0, kKeySize));
    if (end != nullptr) std::memset(end, ' ', static_cast<size_t>(copy + kKeySize - end));
    const bool outer = clear_requested;
    clear_requested = false;
    routine(copy, address, static_cast<int32_t>(depth), offset);
    const bool clear = clear_requested;
    clear_requested = outer;
    return clear ? 0u : address;
  };
  RtDatabaseCall([&] { MapRangePlaced(ReportDatabase(), low.bytes, high.bytes, visit); });
}

uint32_t BtreeFind(const char* key) {
  const PaddedKey padded(key);
  return RtDatabaseCall([&] { return LastEqual(ReportDatabase(), padded.bytes); });
}

int32_t ClearEntryAddress(uint8_t*, uint32_t, int32_t, uint32_t) {
  clear_requested = true;
  return 0;
}

void BtreeFlush() {
  RtDatabaseCall([] { FlushNodeCache(ReportDatabase()); });
}

void BtreeReset() {
  RtDatabaseCall([] { EmptyNodeCache(ReportDatabase()); });
}
