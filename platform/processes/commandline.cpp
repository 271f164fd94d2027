// Splitting and quoting Windows command lines.
#include "platform/processes/commandline.h"

namespace platform {

namespace {
// Turns a command line into words and words back into one line. SplitCommandLine scans word 0 by
// its own simple rule, then the rest in runs of backslashes, with one index moving through both
// loops. JoinCommandLine uses QuoteProgramName for word 0 and QuoteArgument for later words,
// because backslash escapes mean nothing in word 0.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  std::string program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsBlank(c)) break;
    program += c;
  }
  // Pushed even when empty, so the result has at least one word and Process::Start can read
  // words[0] of an empty line.
  words.push_back(program);

  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string word;
    quoted = false;
    while (i < line.size()) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        word.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          word += '"';
          ++i;
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          word += '"';
          // Both quotes are consumed and the quoted part stays open: "a""b c" is the one word a"b
          // c.
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      word.append(backslashes, '\\');
      if (i >= line.size() || (!quoted && IsBlank(line[i]))) break;
      word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

std::string QuoteArgument(std::string_view word) {
  if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(word);
  return QuoteArgumentAlways(word);
}

std::string QuoteArgumentAlways(std::string_view word) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3, which splits back into one backslash and
    // a literal quote.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

std::string QuoteProgramName(std::string_view program) {
  if (!program.empty() && program.find_first_of(" \t") == std::string_view::npos) return std::string(program);
  std::string quoted(1, '"');
  quoted.append(program);
  quoted += '"';
  return quoted;
}

std::string JoinCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) line += ' ';
    line += i == 0 ? QuoteProgramName(words[i]) : QuoteArgument(words[i]);
  }
  return line;
}

}  // namespace platform
