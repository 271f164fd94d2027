// Walks over the index that record requests and searches answer from: the entry before or
// after a (key, address) position, a batch of a key range resumed at a position, the first
// key under a prefix, and a window of keys around a key.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "common/dbfiles/database.h"

struct KeyEntry {
  uint8_t key[dbfiles::kKeySize];
  uint32_t address;
};

// The entry after (forward) or before the entry (key, address) in index order. Address 0,
// or an entry that is no longer there, starts at the key itself: the first entry at or
// after it (forward), the last at or before it (backward). False when there is none.
bool StepKey(Database& db, const uint8_t* key, uint32_t address, bool forward, KeyEntry* found);

// Up to limit entries with keys from low to high in order. A nonzero resume address
// starts at the entry (low, resume) itself, skipping the entries of key low before it.
std::vector<KeyEntry> ScanKeys(Database& db, const uint8_t* low, const uint8_t* high, uint32_t resume,
                               uint32_t limit);

// The first entry whose key begins with the key's text (its trailing blanks and NULs
// dropped). False when there is none.
bool FirstWithPrefix(Database& db, const uint8_t* key, KeyEntry* found);

// Up to count entries among those sharing the key's first match bytes, starting before
// entries ahead of the first entry at or after the key (a negative before skips entries
// after it). With an address, the entries of the key itself met before the one at that
// address count as ahead of it. progress receives the walk's estimated percent as it goes.
std::vector<KeyEntry> KeyWindow(Database& db, const uint8_t* key, uint32_t address, uint32_t match, int32_t before,
                                uint32_t count, const std::function<void(int32_t)>& progress);
