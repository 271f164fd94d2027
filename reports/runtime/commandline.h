// One command line of the output stream: byte 27, the command word, blank-separated
// arguments and a line feed. Only command lines carry byte 27, and a line ends only at its
// own line feed: in the texts an argument takes from data, the bytes 27, 10, 12 and 13 (and
// '"' inside a quoted argument) become blanks, so every text keeps its width.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class CommandLine {
 public:
  explicit CommandLine(std::string_view word);
  // " 123"
  CommandLine& Number(int32_t value);
  // " \"text\""
  CommandLine& Quoted(std::string_view text);
  // " text"
  CommandLine& Text(std::string_view text);
  // The whole line, line feed included.
  std::string Line() const { return line_ + '\n'; }

 private:
  void Append(std::string_view text, bool quoted);
  std::string line_;
};
