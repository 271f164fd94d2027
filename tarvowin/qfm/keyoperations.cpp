// Key and record operations of the client. Each is one record request with fixed
// arguments; around them a find cache of the keys found and a record cache of the records
// read spare exchanges with the server until the state's records are reloaded.
#include "tarvowin/qfm/keyoperations.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "common/failure.h"
#include "common/memory.h"
#include "platform/base/bytes.h"
#include "tarvowin/drawing/fieldtexts.h"
#include "tarvowin/qfm/layoutfield.h"
#include "tarvowin/qfm/recordnode.h"
#include "tarvowin/qfm/recordrequests.h"

using platform::bytes::GetU16;
using platform::bytes::GetU32;
using platform::bytes::PutU16;

RecordNode* companyRecordNode = nullptr;
char currentCompanyKey[4] = {' ', ' ', ' ', ' '};

namespace {

// Key bytes: group and company, the key type, then the key fields.
constexpr int32_t kKeyOffset = 4;
constexpr int32_t kKeyFieldsOffset = 10;
constexpr int32_t kKeyFieldsSize = 50;
// Addresses below this lie in the record file's administration record.
constexpr uint32_t kFirstRecordAddress = 1024;
constexpr int32_t kLargestRecord = 4096;
// A scan reply: its data length word, then up to 512 entries of key, address and 4 bytes.
constexpr int32_t kScanBatch = 512;
constexpr int32_t kScanEntrySize = 64;
constexpr uint32_t kScanReplyMax = 4 + kScanBatch * kScanEntrySize;
// The signed-on authority below which the company record is not written.
constexpr int32_t kCompanyWriteAuthority = 8;

using Key = std::array<uint8_t, kRecordKeySize>;

// Keys in the order of the server's index: signed bytes, equal from a NUL both hold.
struct KeyOrder {
  bool operator()(const Key& a, const Key& b) const {
    for (int32_t i = 0; i < kRecordKeySize; i++) {
      const auto x = static_cast<signed char>(a[i]);
      const auto y = static_cast<signed char>(b[i]);
      if (x != y) return x < y;
      if (x == 0) return false;
    }
    return false;
  }
};

struct CachedImage {
  uint8_t* bytes;
  int32_t capacity;
};

std::map<Key, uint32_t, KeyOrder> findCache;
std::map<uint32_t, CachedImage> recordCache;
std::deque<uint32_t> addressList;
uint32_t lastAddressHandedOut = 0;
int32_t scanCount = 0;
uint8_t blankRecord[kLargestRecord];

Key KeyOf(const uint8_t* bytes) {
  Key key;
  std::memcpy(key.data(), bytes, key.size());
  return key;
}

bool KeyFieldsBlank(const uint8_t* key) {
  return IsBlankField(reinterpret_cast<const char*>(key + kKeyFieldsOffset - kKeyOffset), kKeyFieldsSize);
}

// A record's first key-field byte, read unsigned: a blank or control character means no key.
bool HasKeyText(const uint8_t* record) { return record[kKeyFieldsOffset] > 0x20; }

bool SlotBlank(const LayoutField* field) { return IsBlankField(field->text, field->length); }
bool SlotFilledOrEmpty(const LayoutField* field) { return field == nullptr || !SlotBlank(field); }

uint32_t Step(uint8_t code, const uint8_t* key, uint32_t address) {
  return NRV_Request(code, key, nullptr, kRecordKeySize, address, 4, 0);
}

uint32_t StepMatching(uint8_t code, uint8_t* key, uint32_t address, uint8_t match) {
  return NRV_Request(code, key, key, kRecordKeySize, address, kRecordKeySize, match);
}

// The first key slots rule of records that must be well formed: the first two slots hold
// text. Records without the rule always pass.
int32_t FirstTwoSlotsFilled(const RecordNode* node) {
  if ((node->flags & (kNodeWellFormed | kNodeRelation)) == 0) return 1;
  for (int32_t slot = 0; slot < 2; slot++)
    if (node->keySlots[slot] != nullptr && SlotBlank(node->keySlots[slot])) return 0;
  return 1;
}

// Reads the record at address into a new image of size bytes; it is cached when its key
// starts with a byte other than NUL, and then belongs to the cache.
uint8_t* FetchRecord(uint32_t address, int32_t size, bool* cached) {
  auto* image = static_cast<uint8_t*>(Allocate(size));
  NRV_Request(NRV_READ, nullptr, image, 4, address, static_cast<uint32_t>(size), 0);
  *cached = image[kKeyOffset] != 0;
  if (*cached) recordCache[address] = {image, size};
  return image;
}

int32_t ImageSize(const CachedImage& image) {
  return std::min<int32_t>(static_cast<int32_t>(GetU16(image.bytes)), image.capacity);
}

}  // namespace

uint32_t NewRecordAt(uint8_t* record) {
  if (!HasKeyText(record)) return 0;
  return NRV_Request(NRV_NEW, nullptr, record, static_cast<int32_t>(GetU16(record)), 0, 4, 0);
}

uint32_t RequestNewRecord(uint8_t* record, int32_t size) {
  if (!HasKeyText(record)) return 0;
  PutU16(record, static_cast<uint16_t>(size));
  return NRV_Request(NRV_NEW, nullptr, record, size, 0, 4, 0);
}

void ClearScan() {
  const uint8_t zeros[kRecordKeySize] = {};
  NRV_Request(NRV_BCLEAR, zeros, nullptr, kRecordKeySize, 0, 4, 0);
}

void DeleteKey(const uint8_t* key, uint32_t address) {
  NRV_Request(NRV_DEL, key, nullptr, kRecordKeySize, address, 4, 0);
  FreeFindCache();
}

uint32_t FindKey(const uint8_t* key) {
  if (KeyFieldsBlank(key)) return 0;
  const Key wanted = KeyOf(key);
  if (auto found = findCache.find(wanted); found != findCache.end()) return found->second;
  const uint32_t address = NRV_Request(NRV_FIND, key, nullptr, kRecordKeySize, 0, 4, 0);
  if (address != 0) findCache.emplace(wanted, address);
  return address;
}

uint32_t NextKey(const uint8_t* key, uint32_t address) { return Step(NRV_NEXT, key, address); }
uint32_t PrevKey(const uint8_t* key, uint32_t address) { return Step(NRV_PREV, key, address); }

uint32_t NextKeyMatching(uint8_t* key, uint32_t address, uint8_t match, bool limited) {
  return StepMatching(limited ? NRV_NEXTL : NRV_NEXT, key, address, match);
}

uint32_t PrevKeyMatching(uint8_t* key, uint32_t address, uint8_t match, bool limited) {
  return StepMatching(limited ? NRV_PREVL : NRV_PREV, key, address, match);
}

uint32_t PrefixKey(uint8_t* key) { return NRV_Request(NRV_PREFIX, key, key, kRecordKeySize, 0, 4, 0); }

// The server answers up to 512 entries a request. The 512th is not handed on: it starts
// the next request, with its address, so a key that files several records continues
// exactly where the reply stopped.
void ScanKeys(const uint8_t* low, const uint8_t* high, ScanCallback callback) {
  const int32_t outerCount = scanCount;
  scanCount = 0;
  uint8_t pair[2 * kRecordKeySize];
  std::memcpy(pair, low, kRecordKeySize);
  std::memcpy(pair + kRecordKeySize, high, kRecordKeySize);
  std::vector<uint8_t> reply(kScanReplyMax);
  uint32_t from = 0;
  for (;;) {
    const int32_t entries = static_cast<int32_t>(
        std::min<uint32_t>(NRV_Request(NRV_BSCAN, pair, reply.data(), 2 * kRecordKeySize, from, kScanReplyMax, 0),
                           kScanBatch));
    if (entries == 0) break;
    const int32_t handed = entries == kScanBatch ? kScanBatch - 1 : entries;
    for (int32_t i = 0; i < handed; i++) {
      const uint8_t* entry = reply.data() + 4 + i * kScanEntrySize;
      const uint32_t address = GetU32(entry + kRecordKeySize);
      scanCount++;
      if (callback(entry, address) == 0) DeleteKey(entry, address);
    }
    if (entries < kScanBatch) break;
    const uint8_t* next = reply.data() + 4 + handed * kScanEntrySize;
    std::memcpy(pair, next, kRecordKeySize);
    from = GetU32(next + kRecordKeySize);
  }
  scanCount = outerCount;
}

int32_t ScanCount() { return scanCount; }

uint32_t NextAddress(const uint8_t* key, uint32_t previous) {
  if (previous == 0 || previous != lastAddressHandedOut) {
    FreeAddressList();
    ScanKeys(key, key, CollectAddress);
    if (previous != 0) {
      auto at = std::find(addressList.begin(), addressList.end(), previous);
      addressList.erase(addressList.begin(), at == addressList.end() ? at : at + 1);
    }
  }
  if (addressList.empty()) return 0;
  lastAddressHandedOut = addressList.front();
  addressList.pop_front();
  return lastAddressHandedOut;
}

uint32_t CollectAddress(const uint8_t*, uint32_t address) {
  addressList.push_back(address);
  return address;
}

uint32_t ReadRecordInto(uint8_t* buffer, int32_t size, uint32_t address) {
  if (auto found = recordCache.find(address); found != recordCache.end()) {
    std::memcpy(buffer, found->second.bytes, static_cast<size_t>(std::min(ImageSize(found->second), size)));
    return address;
  }
  bool cached;
  uint8_t* image = FetchRecord(address, size, &cached);
  if (!cached) {
    Deallocate(image);
    return 0;
  }
  std::memcpy(buffer, image, static_cast<size_t>(size));
  return address;
}

uint8_t* ReadRecord(uint32_t address) {
  const CachedImage* source;
  CachedImage fetched{};
  bool cached = true;
  if (auto found = recordCache.find(address); found != recordCache.end()) {
    source = &found->second;
  } else {
    fetched = {FetchRecord(address, kLargestRecord, &cached), kLargestRecord};
    source = &fetched;
  }
  const int32_t size = std::max<int32_t>(ImageSize(*source), 4);
  auto* copy = static_cast<uint8_t*>(Allocate(size));
  std::memcpy(copy, source->bytes, static_cast<size_t>(size));
  if (!cached) Deallocate(fetched.bytes);
  return copy;
}

void WriteRecordAt(uint8_t* record, int32_t size, uint32_t address) {
  if (address < kFirstRecordAddress) FatalError("Attempt to write to address %u in data.acc", address);
  PutU16(record, static_cast<uint16_t>(size));
  NRV_Request(NRV_WRITE, nullptr, record, size, address, 4, 0);
  if (auto found = recordCache.find(address); found != recordCache.end())
    std::memcpy(found->second.bytes, record, static_cast<size_t>(std::min(ImageSize(found->second), size)));
}

void WriteRecordAndFree(uint8_t* record, uint32_t address) {
  WriteRecordAt(record, static_cast<int32_t>(GetU16(record)), address);
  Deallocate(record);
}

// A record whose size changed cannot be rewritten in place: its old space is written with
// zeros (key type 0, so the server no longer indexes it), its key deleted there, and the
// record created anew.
void SaveRecord(RecordNode* node, int32_t size, uint32_t address) {
  if (node == nullptr) return;
  if (node == companyRecordNode && signedOnAuthority < kCompanyWriteAuthority) {
    Warning("Attempt to write Company Data at %ld authority", static_cast<long>(signedOnAuthority));
    return;
  }
  uint8_t* record = node->record;
  uint8_t key[kRecordKeySize];
  std::memcpy(key, record + kKeyOffset, sizeof key);
  if (!KeyFieldsBlank(key) && (node->flags & kNodeReadOnly) == 0) {
    const int32_t storedSize = static_cast<int32_t>(GetU16(record));
    if (address != 0 && size == storedSize) {
      WriteRecordAt(record, size, address);
    } else {
      if (address != 0) {
        WriteRecordAt(blankRecord, std::min(storedSize, kLargestRecord), address);
        DeleteKey(key, address);
      }
      address = CheckRecordHeader(node) ? RequestNewRecord(record, size) : 0;
      node->address = address;
    }
    if ((node->flags & kNodeZovUpdate) != 0 && address != 0)
      NRV_Request(NRV_ZOVUPDATE, key, nullptr, kRecordKeySize, address, 4, 0);
  }
  node->changed = 0;
}

int32_t CheckRecordHeader(const RecordNode* node) {
  const uint8_t* record = node->record;
  if (std::memcmp(record + 8, "24", 2) == 0 && record[24] == ' ' && record[25] == ' ') return 0;
  if ((node->flags & (kNodeWellFormed | kNodeRelation)) == 0) return 1;
  const LayoutField* const* slots = node->keySlots;
  if (!SlotFilledOrEmpty(slots[0]) || !SlotFilledOrEmpty(slots[2]) || !SlotFilledOrEmpty(slots[3])) return 0;
  if (slots[1] != nullptr && SlotBlank(slots[1]) && slots[3] == nullptr) return 0;
  return 1;
}

int32_t KeySlotsFilled(const RecordNode* node) { return FirstTwoSlotsFilled(node); }

int32_t FieldRecordKeyComplete(const LayoutField* field) {
  if (field->chainNext != nullptr) return CheckRecordHeader(field->chainNext->recordNode);
  return FirstTwoSlotsFilled(field->recordNode);
}

void FreeFindCache() { findCache.clear(); }

void FreeRecordCache() {
  for (auto& entry : recordCache) Deallocate(entry.second.bytes);
  recordCache.clear();
}

void FreeAddressList() {
  addressList.clear();
  lastAddressHandedOut = 0;
}
