// Command lines of the output stream.
#include "reports/runtime/commandline.h"

#include <charconv>

namespace {

// Builds a command line piece by piece: the constructor lays down byte 27 and the word, each
// argument call appends a blank and its text, and Line adds the line feed to a copy.
constexpr char kEscape = 27;

bool BreaksTheLine(char c) { return c == kEscape || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

CommandLine::CommandLine(std::string_view word) : line_(1, kEscape) { line_ += word; }

CommandLine& CommandLine::Number(int32_t value) {
  // The longest value, -2147483648, takes 11 characters, so the conversion always fits.
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line_ += ' ';
  line_.append(digits, end);
  return *this;
}

CommandLine& CommandLine::Quoted(std::string_view text) {
  line_ += " \"";
  Append(text, true);
  line_ += '"';
  return *this;
}

CommandLine& CommandLine::Text(std::string_view text) {
  line_ += ' ';
  Append(text, false);
  return *this;
}

void CommandLine::Append(std::string_view text, bool quoted) {
  for (char c : text) line_ += BreaksTheLine(c) || (quoted && c == '"') ? ' ' : c;
}
