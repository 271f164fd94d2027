// The comma-separated field reader of report code.
#include "reports/runtime/csvfield.h"

#include <cstring>

#include "reports/runtime/channels.h"

int32_t CsvLastChar = 0;

namespace {

constexpr int32_t kCsvChannel = 1;
constexpr int32_t kCarriageReturn = 13;
constexpr int32_t kLineFeed = 10;
constexpr int32_t kComma = ',';

int32_t ReadRaw() {
  CsvLastChar = RtGetc(kCsvChannel);
  return CsvLastChar;
}

int32_t Read() {
  int32_t c;
  do {
    c = ReadRaw();
  } while (c == kCarriageReturn);
  return c;
}

// The channel's end, not a byte 4 of the file.
bool AtEnd(int32_t c) { return c == kEndOfChannel && RtPushEof() != 0; }

bool EndsField(int32_t c) { return AtEnd(c) || c == kComma || c == kLineFeed; }

bool IsQuote(int32_t c) { return c == '"' || c == '\''; }

// The inside of a quoted field up to its closing quote, at most `width` characters; answers
// the last character read.
int32_t ReadQuoted(int32_t quote, char* destination, int32_t width) {
  int32_t c = quote;
  for (int32_t i = 0; i < width; ++i) {
    c = Read();
    if (AtEnd(c)) break;
    if (c == quote) {
      // What follows a quote is read as it stands: a carriage return there ends the field.
      c = ReadRaw();
      if (c != quote) break;
    }
    destination[i] = static_cast<char>(c);
  }
  return c;
}

// A field without quotes from its first character c, at most `width` characters; answers
// the last character read.
int32_t ReadPlain(int32_t c, char* destination, int32_t width) {
  if (width > 0) destination[0] = static_cast<char>(c);
  for (int32_t i = 1; i < width; ++i) {
    c = Read();
    if (EndsField(c)) break;
    destination[i] = static_cast<char>(c);
  }
  return c;
}

}  // namespace

void ReadCsvField(char* destination, int32_t width) {
  if (width > 0) std::memset(destination, ' ', static_cast<size_t>(width));
  int32_t c = Read();
  if (EndsField(c)) return;
  c = IsQuote(c) ? ReadQuoted(c, destination, width) : ReadPlain(c, destination, width);
  // The rest of a field longer than its width, through its terminator.
  while (!EndsField(c)) c = Read();
}
