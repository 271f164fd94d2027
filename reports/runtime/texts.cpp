// Printing and copying of report texts.
#include "reports/runtime/texts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "reports/runtime/channels.h"
#include "reports/runtime/system.h"

namespace {

// Prints texts and converts between NUL-terminated texts and blank-padded fields. Printing ends in
// RtPrintN; PrintChars drops counts below one, since a negative count cast to size_t would become
// a huge length.
constexpr int32_t kLongestField = 1023;

}  // namespace

int32_t TextLength(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

void PrintText(const char* text) { PrintChars(text, TextLength(text)); }

void PrintChars(const char* bytes, int32_t n) {
  if (n > 0) RtPrintN(std::string_view(bytes, static_cast<size_t>(n)));
}

void PrintRepeated(int32_t n, char c) {
  for (int32_t i = 0; i < n; ++i) RtPrintN(std::string_view(&c, 1));
}

void PrintBlanks(int32_t n) { PrintRepeated(n, ' '); }

char* DupField(const char* field, int32_t n) {
  n = std::clamp(n, 0, kLongestField);
  std::string text = RtTrimBlanks(std::string_view(field, static_cast<size_t>(n)));
  // The copy ends at the first NUL, so field bytes after an embedded one are dropped; strdup
  // allocates it with malloc.
  return strdup(text.c_str());
}

void TextToField(uint8_t* field, const char* text, int32_t width) {
  int32_t n = 0;
  for (; n < width && text[n] != 0; ++n) field[n] = static_cast<uint8_t>(text[n]);
  std::memset(field + n, ' ', static_cast<size_t>(width - n));
}
