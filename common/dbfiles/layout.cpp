// Record checksums, key order and node slot fields of the version-3 layout.
#include "common/dbfiles/layout.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/bytes.h"

using namespace platform::bytes;

namespace dbfiles {

namespace {

// The checksum of a record, copying it to `to` on the way when Copy is set. Whole files are
// checked record by record (the converter, the checker), so the bytes are added sixteen at
// a time: the absolute difference from zero sums each eight-byte half, and four sums run side
// by side, as each addition waits for the one before it.
template <bool Copy>
uint16_t SumRecord(uint8_t* to, const uint8_t* record, uint32_t length) {
  if constexpr (Copy) std::memcpy(to, record, length < 4 ? length : 4);
  uint32_t i = 4;
  uint64_t sum = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i sums[4] = {zero, zero, zero, zero};
  auto add = [&](__m128i& total, uint32_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + at));
    if constexpr (Copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), bytes);
    total = _mm_add_epi64(total, _mm_sad_epu8(bytes, zero));
  };
  for (; i + 64 <= length; i += 64) {
    for (uint32_t part = 0; part < 4; ++part) add(sums[part], i + 16 * part);
  }
  for (; i + 16 <= length; i += 16) add(sums[0], i);
  const __m128i total = _mm_add_epi64(_mm_add_epi64(sums[0], sums[1]), _mm_add_epi64(sums[2], sums[3]));
  sum = static_cast<uint64_t>(_mm_cvtsi128_si64(total)) +
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
#endif
  for (; i < length; ++i) {
    if constexpr (Copy) to[i] = record[i];
    sum += record[i];
  }
  return static_cast<uint16_t>(sum);
}

}  // namespace

uint16_t RecordChecksum(const uint8_t* record, uint32_t length) { return SumRecord<false>(nullptr, record, length); }

uint16_t CopyRecordSummed(uint8_t* to, const uint8_t* record, uint32_t length) {
  return SumRecord<true>(to, record, length);
}

void SealRecord(uint8_t* record, uint32_t length) {
  PutU16(record, static_cast<uint16_t>(length));
  PutU16(record + 2, RecordChecksum(record, length));
}

uint64_t JournalChecksum(const uint8_t* bytes, size_t count, uint64_t value) {
  for (size_t i = 0; i < count; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
  return value;
}

uint64_t AddressToOffset(Variant variant, uint32_t address) {
  return variant == Variant::A34 ? static_cast<uint64_t>(address) * 4 : address;
}

uint32_t AddressSpan(Variant variant, uint32_t size) {
  return variant == Variant::A34 ? (size + 3) / 4 : size;
}

uint32_t FirstRecordAddress(Variant variant) {
  return variant == Variant::A34 ? kAdminSize / 4 : kAdminSize;
}

int CompareKeys(const uint8_t* a, const uint8_t* b) {
  for (uint32_t i = 0; i < kKeySize; ++i) {
    const int8_t x = static_cast<int8_t>(a[i]);
    const int8_t y = static_cast<int8_t>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

std::string KeyTypeCode(int32_t type) {
  if (type < 100) {
    return {static_cast<char>('0' + type / 10 % 10), static_cast<char>('0' + type % 10)};
  }
  return {static_cast<char>('A' + (type - 100) / 26), static_cast<char>('A' + (type - 100) % 26)};
}

std::string KeyText(const uint8_t* key) {
  uint32_t n = 0;
  while (n < kKeySize && key[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(key), n);
}

uint32_t NodeCount(const uint8_t* node) { return GetU32(node + 60); }
void SetNodeCount(uint8_t* node, uint32_t count) { PutU32(node + 60, count); }
uint32_t SlotChild(const uint8_t* node, uint32_t slot) { return GetU32(SlotAt(node, slot) + 56); }
void SetSlotChild(uint8_t* node, uint32_t slot, uint32_t child) {
  PutU32(SlotAt(node, slot) + 56, child);
}
uint32_t SlotAddress(const uint8_t* node, uint32_t slot) { return GetU32(SlotAt(node, slot) + 60); }
void SetSlotAddress(uint8_t* node, uint32_t slot, uint32_t address) {
  PutU32(SlotAt(node, slot) + 60, address);
}

}  // namespace dbfiles
