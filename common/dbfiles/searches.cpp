// Key searches over the index: first, last and next of equal keys, and the next entry of
// a key type. Each runs an ascending walk whose visit watches one result address.
#include <cstring>

#include "common/dbfiles/database.h"

using namespace dbfiles;

namespace {

struct KeyPair {
  uint8_t from[kKeySize + 1] = {};
  uint8_t to[kKeySize + 1] = {};
};

KeyPair EqualRange(const uint8_t* key) {
  KeyPair keys;
  std::memcpy(keys.from, key, kKeySize);
  std::memcpy(keys.to, key, kKeySize);
  return keys;
}

// Keeps the entry a search found: its key goes to foundKey, and the walk's upper key is
// lowered so that a walk over keys whose entity starts above a blank ends at the next entry.
void Found(uint8_t* foundKey, KeyPair& keys, const uint8_t* key) {
  std::memcpy(foundKey, key, kKeySize);
  keys.to[0] = ' ';
}

// Walks the pair's range from the entry holding address and answers the address of the
// entry after it, 0 when there is none or no entry holds it.
uint32_t NextAfter(Database& db, KeyPair& keys, uint32_t address) {
  uint32_t result = address;
  MapRange(db, keys.from, keys.to, false, [&](const uint8_t* key, uint32_t found) {
    if (result == 0) {
      result = found;
      Found(db.lastFoundKey, keys, key);
    } else if (result == found) {
      result = 0;
    }
    return found;
  });
  return result == address ? 0 : result;
}

uint32_t FirstEqualInto(Database& db, const uint8_t* key, uint8_t* foundKey) {
  KeyPair keys = EqualRange(key);
  uint32_t result = 0;
  MapRange(db, keys.from, keys.to, false, [&](const uint8_t* found_key, uint32_t found) {
    if (result == 0) {
      result = found;
      Found(foundKey, keys, found_key);
    }
    return found;
  });
  return result;
}

}  // namespace

uint32_t FirstEqual(Database& db, const uint8_t* key) { return FirstEqualInto(db, key, db.lastFoundKey); }

uint32_t FirstEqualUnrecorded(Database& db, const uint8_t* key) {
  uint8_t foundKey[kKeySize];
  return FirstEqualInto(db, key, foundKey);
}

uint32_t LastEqual(Database& db, const uint8_t* key) {
  KeyPair keys = EqualRange(key);
  uint32_t result = 0;
  MapRange(db, keys.from, keys.to, false, [&](const uint8_t*, uint32_t found) {
    result = found;
    return found;
  });
  return result;
}

uint32_t NextEqual(Database& db, const uint8_t* key, uint32_t address) {
  KeyPair keys = EqualRange(key);
  return NextAfter(db, keys, address);
}

uint32_t NextInKeyType(Database& db, const uint8_t* key, uint32_t address) {
  KeyPair keys = EqualRange(key);
  std::memset(keys.to + 6, 'z', kKeyTextSize);
  return NextAfter(db, keys, address);
}

std::string LastFoundKey(const Database& db) { return KeyText(db.lastFoundKey); }
