// What every reader of input file values shares: taking the file argument, reading one
// character into the file's look-ahead slot, and telling the end of the file from a byte 4.
#pragma once
#include <cstdint>
#include <string>

#include "zov/core/tree.h"
#include "zov/core/value.h"

// Evaluates operand as an open file value and protects it for the caller, who pops it.
// A value of another type ends the run with "<place>, <type_error>", a closed file with
// "<place>, <closed_error>".
FileValue* ReaderFileArgument(Operand* operand, const char* type_error, const char* closed_error);

// Reads the next byte of the file into its look-ahead slot and answers it; the end code 4
// at the end of the file. An output stream reads as ended and is left untouched, so a
// reader can neither eat its pending bytes nor mark it failed.
int32_t ReadCharacter(FileValue* file);

// True once a read has met the end of the file (an output stream counts as ended).
bool StreamEnded(const FileValue* file);
// True when c, the character just read, is the end of the file rather than a byte 4.
bool IsEndOfFile(const FileValue* file, int32_t c);

// Text of a result: a buffer that keeps at most limit characters and drops the rest.
class LimitedText {
 public:
  explicit LimitedText(size_t limit) : limit_(limit) {}
  void Add(int32_t c) {
    if (text_.size() < limit_) text_ += static_cast<char>(c);
  }
  bool Empty() const { return text_.empty(); }
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  size_t limit_;
  std::string text_;
};

// A new string value holding text (which may hold NUL bytes).
RV StringValue(const std::string& text);
