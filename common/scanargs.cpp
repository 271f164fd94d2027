// ScanArgs: a small scanner of numbers and (optionally quoted) words.
#include "common/scanargs.h"

#include "common/failure.h"

namespace {

bool IsSpace(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipSpace(const char* text) {
  while (*text != '\0' && IsSpace(*text)) ++text;
  return text;
}

// A run of digits and '-' signs; any '-' in the run makes the number negative. Arithmetic
// wraps at 32 bits.
const char* ReadNumber(const char* text, int32_t* number) {
  uint32_t value = 0;
  bool negative = false;
  for (; IsDigit(*text) || *text == '-'; ++text) {
    if (*text == '-')
      negative = true;
    else
      value = value * 10u + static_cast<uint32_t>(*text - '0');
  }
  *number = static_cast<int32_t>(negative ? 0u - value : value);
  return text;
}

// A word up to the next blank or control byte, or a quoted text up to its closing quote
// (consumed, not copied); cut to fit the destination.
const char* ReadWord(const char* text, char* word, int32_t size) {
  char quote = (*text == '"' || *text == '\'') ? *text : '\0';
  if (quote != '\0') ++text;
  int32_t length = 0;
  for (; *text != '\0'; ++text) {
    if (quote != '\0' ? *text == quote : IsSpace(*text)) break;
    if (length < size - 1) word[length++] = *text;
  }
  if (size > 0) word[length] = '\0';
  if (quote != '\0' && *text == quote) ++text;
  return text;
}

}  // namespace

const char* ScanArgs(const char* text, const char* format,
                     std::initializer_list<ScanDestination> destinations) {
  const ScanDestination* next = destinations.begin();
  for (; *format != '\0'; ++format) {
    if (*format != '%') continue;
    char conversion = *++format;
    if (conversion == '\0') break;
    if (conversion != 'd' && conversion != 's') continue;
    text = SkipSpace(text);
    if (*text == '\0') continue;
    if (next == destinations.end()) FatalError("ScanArgs - no destination for %%%c", conversion);
    const ScanDestination& destination = *next++;
    if (conversion == 'd') {
      if (destination.number == nullptr) FatalError("ScanArgs - %%d needs a number destination");
      text = ReadNumber(text, destination.number);
    } else {
      if (destination.word == nullptr) FatalError("ScanArgs - %%s needs a word destination");
      text = ReadWord(text, destination.word, destination.word_size);
    }
  }
  return text;
}
