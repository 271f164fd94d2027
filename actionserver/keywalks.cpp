// Index walks for record requests and searches. A walk is ended early by lowering its
// upper key below every key (ascending) or raising its lower key above every key
// (descending); the database layer lets the caller change them while it walks.
#include "actionserver/keywalks.h"

#include <algorithm>
#include <cstring>
#include <deque>

using namespace dbfiles;

namespace {

// Keys compare as signed bytes: 0x80 is the lowest byte and 0x7f the highest.
constexpr uint8_t kLowestByte = 0x80;
constexpr uint8_t kHighestByte = 0x7f;

struct WalkKey {
  uint8_t bytes[kKeySize + 1] = {};
  void Fill(uint8_t value) { std::memset(bytes, value, kKeySize); }
  void Set(const uint8_t* key) { std::memcpy(bytes, key, kKeySize); }
};

KeyEntry Entry(const uint8_t* key, uint32_t address) {
  KeyEntry entry;
  std::memcpy(entry.key, key, kKeySize);
  entry.address = address;
  return entry;
}

// The number a key's bytes from position 6 on make, read as a fraction of the key space.
double KeyFraction(const uint8_t* key) {
  double value = 0;
  double scale = 1;
  for (uint32_t i = 6; i < 14; ++i) {
    scale /= 256;
    value += static_cast<uint8_t>(key[i] ^ 0x80) * scale;
  }
  return value;
}

int32_t KeyPercent(const uint8_t* low, const uint8_t* high, const uint8_t* key) {
  const double a = KeyFraction(low);
  const double b = KeyFraction(high);
  if (b <= a) return 0;
  return static_cast<int32_t>(std::clamp((KeyFraction(key) - a) / (b - a), 0.0, 1.0) * 100);
}

}  // namespace

bool StepKey(Database& db, const uint8_t* key, uint32_t address, bool forward, KeyEntry* found) {
  WalkKey low;
  WalkKey high;
  if (forward) {
    low.Set(key);
    high.Fill(kHighestByte);
  } else {
    low.Fill(kLowestByte);
    high.Set(key);
  }
  // With an address the entry holding it is passed over first; entries of the same key
  // met before it are passed over too.
  bool passed = address == 0;
  bool have = false;
  MapRange(db, low.bytes, high.bytes, !forward, [&](const uint8_t* entryKey, uint32_t entryAddress) {
    if (have) return entryAddress;
    if (!passed && CompareKeys(entryKey, key) == 0) {
      passed = entryAddress == address;
      return entryAddress;
    }
    *found = Entry(entryKey, entryAddress);
    have = true;
    if (forward) {
      high.bytes[0] = kLowestByte;
    } else {
      low.bytes[0] = kHighestByte;
    }
    return entryAddress;
  });
  return have;
}

std::vector<KeyEntry> ScanKeys(Database& db, const uint8_t* low, const uint8_t* high, uint32_t resume,
                               uint32_t limit) {
  WalkKey from;
  WalkKey to;
  from.Set(low);
  to.Set(high);
  std::vector<KeyEntry> entries;
  bool started = resume == 0;
  MapRange(db, from.bytes, to.bytes, false, [&](const uint8_t* key, uint32_t address) {
    if (entries.size() >= limit) return address;
    if (!started) {
      if (CompareKeys(key, low) == 0 && address != resume) return address;
      started = true;
    }
    entries.push_back(Entry(key, address));
    if (entries.size() >= limit) to.bytes[0] = kLowestByte;
    return address;
  });
  return entries;
}

bool FirstWithPrefix(Database& db, const uint8_t* key, KeyEntry* found) {
  uint32_t length = kKeySize;
  while (length > 0 && key[length - 1] <= ' ') --length;
  WalkKey from;
  WalkKey to;
  from.Fill(kLowestByte);
  to.Fill(kHighestByte);
  std::memcpy(from.bytes, key, length);
  std::memcpy(to.bytes, key, length);
  bool have = false;
  MapRange(db, from.bytes, to.bytes, false, [&](const uint8_t* entryKey, uint32_t address) {
    if (!have) {
      *found = Entry(entryKey, address);
      have = true;
      to.bytes[0] = kLowestByte;
    }
    return address;
  });
  return have;
}

std::vector<KeyEntry> KeyWindow(Database& db, const uint8_t* key, uint32_t address, uint32_t match, int32_t before,
                                uint32_t count, const std::function<void(int32_t)>& progress) {
  match = std::min(match, kKeySize);
  WalkKey from;
  WalkKey to;
  from.Fill(kLowestByte);
  to.Fill(kHighestByte);
  std::memcpy(from.bytes, key, match);
  std::memcpy(to.bytes, key, match);
  const uint32_t keep = std::min(static_cast<uint32_t>(std::max(before, 0)), count);
  uint32_t skip = before < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(before)) : 0;
  std::deque<KeyEntry> ahead;  // the last entries before the key, at most keep of them
  std::vector<KeyEntry> after;
  const WalkKey low = from;
  const WalkKey high = to;
  bool done = count == 0;
  bool passed = address == 0;
  MapRange(db, from.bytes, to.bytes, false, [&](const uint8_t* entryKey, uint32_t entryAddress) {
    if (done) return entryAddress;
    progress(KeyPercent(low.bytes, high.bytes, entryKey));
    const int32_t order = CompareKeys(entryKey, key);
    passed = passed || order > 0 || entryAddress == address;
    if (order < 0 || !passed) {
      if (keep > 0) {
        ahead.push_back(Entry(entryKey, entryAddress));
        if (ahead.size() > keep) ahead.pop_front();
      }
      return entryAddress;
    }
    if (skip > 0) {
      --skip;
      return entryAddress;
    }
    after.push_back(Entry(entryKey, entryAddress));
    if (ahead.size() + after.size() > count) ahead.pop_front();
    if (ahead.size() + after.size() >= count) {
      done = true;
      to.bytes[0] = kLowestByte;
    }
    return entryAddress;
  });
  std::vector<KeyEntry> window(ahead.begin(), ahead.end());
  window.insert(window.end(), after.begin(), after.end());
  return window;
}
