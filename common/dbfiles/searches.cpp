// Key searches over the index: first, last and next of equal keys, and the next entry of
// a key type. Each runs an ascending walk whose visit watches one result address; once a
// result is found the walk's upper key is lowered so that the walk ends at the next entry.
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

// Walks the pair's range from the entry holding address (0: from the first entry) and
// answers the address of the entry after it, 0 when there is none or no entry holds it.
uint32_t NextAfter(Database& db, KeyPair& keys, uint32_t address) {
  uint32_t result = address;
  MapRange(db, keys.from, keys.to, false, [&](const uint8_t* key, uint32_t found) {
    if (result != 0 && result != found) return found;
    if (result == found && result != 0) {
      result = 0;
      return found;
    }
    result = found;
    std::memcpy(db.lastFoundKey, key, kKeySize);
    keys.to[0] = ' ';
    return found;
  });
  return result == address ? 0 : result;
}

}  // namespace

uint32_t FirstEqual(Database& db, const uint8_t* key) {
  KeyPair keys = EqualRange(key);
  return NextAfter(db, keys, 0);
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
