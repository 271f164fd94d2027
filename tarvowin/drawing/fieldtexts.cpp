// Blank and zero tests, fixed-width copies and number texts of the client's fields.
#include "tarvowin/drawing/fieldtexts.h"

#include <cmath>
#include <cstring>

#include "common/memory.h"
#include "tarvowin/qfm/layoutfield.h"

namespace {

// The helpers work in place on buffers the caller supplies and must size, with lengths mostly
// passed in rather than read from a terminator. The blank tests share one byte rule, and the zero
// test falls back on it for fields flagged neither real nor integer. The padded copy and the
// number writer first blank the whole width and then lay their characters over it, so no old bytes
// show through.
constexpr int32_t kKeyStart = 4;
constexpr int32_t kKeyEnd = 60;

bool IsBlankByte(char c) { return static_cast<signed char>(c) <= 32; }

bool AllBlank(const char* bytes, int32_t count) {
  // A count of zero or less counts as blank, which IsBlankTail needs for a one-byte field.
  for (int32_t i = 0; i < count; i++)
    if (!IsBlankByte(bytes[i])) return false;
  return true;
}

}  // namespace

bool IsZeroReal(double x) { return std::isnan(x) || (x >= -0.000001 && x <= 0.000001); }

bool IsZeroValue(const LayoutField& field) {
  if (field.flags & kFieldReal) {
    double value;
    std::memcpy(&value, field.value, sizeof value);
    return IsZeroReal(value);
  }
  if (field.flags & kFieldInteger) {
    int32_t value;
    std::memcpy(&value, field.value, sizeof value);
    return value == 0;
  }
  return IsBlankField(field.text, field.length);
}

bool IsBlankField(const char* bytes, int32_t length) { return bytes[0] == '\0' || AllBlank(bytes, length); }

bool IsBlankTail(const char* bytes, int32_t length) { return bytes[0] == '\0' || AllBlank(bytes + 1, length - 1); }

int32_t CompareInts(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

void* AllocateZeroed(int32_t size) { return Allocate(size); }

void BlankFill(char* bytes, int32_t count) {
  if (count > 0) std::memset(bytes, ' ', static_cast<size_t>(count));
}

void ClearRecordKeepKey(char* record, int32_t size) {
  for (int32_t i = 0; i < size; i++)
    if (i < kKeyStart || i >= kKeyEnd) record[i] = '\0';
}

void QuoteCsv(char* destination, const char* source, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    // Only count ends the loop, so a NUL in the source is copied like other bytes.
    if (source[i] == '"') *destination++ = '"';
    *destination++ = source[i];
  }
  *destination = '\0';
}

void PadCopy(char* destination, const char* source, int32_t count) {
  BlankFill(destination, count);
  for (int32_t i = 0; i < count && source[i] != '\0'; i++) destination[i] = source[i];
}

bool CutAtWord(const char* word, char* text) {
  char* found = std::strstr(text, word);
  if (found == nullptr) return false;
  (found == text ? found : found - 1)[0] = '\0';
  return true;
}

void FormatRightAligned(int32_t value, int32_t width, char* buffer) {
  BlankFill(buffer, width);
  // Unsigned negation gives the magnitude even of INT32_MIN; the sign is not written.
  uint32_t rest = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  for (int32_t at = width - 1; at >= 0 && rest != 0; at--, rest /= 10) buffer[at] = static_cast<char>('0' + rest % 10);
}

int32_t TwoCharCodeValue(const char* code) {
  if (code[0] <= '9') return 10 * (code[0] - '0') + (code[1] - '0');
  return (code[0] - 'A') * 26 + (code[1] - 'A') + 100;
}
