// Comma-separated values: a quoted field may hold commas, doubled quotes and line ends; an
// unquoted field drops control characters. The typed reader keeps at most 255 characters of
// an unquoted field and turns a field of digits, blanks, '-' and '.' into a number.
#include "zov/builtins/csv_reader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "zov/builtins/reader_input.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

constexpr size_t kTypedFieldLimit = 255;

// The rest of a quoted field whose opening quote was just read; the character after the
// closing quote is left in the slot.
std::string QuotedField(FileValue* file) {
  std::string field;
  for (;;) {
    int32_t c = ReadCharacter(file);
    if (IsEndOfFile(file, c)) return field;
    if (c == '"') {
      if (ReadCharacter(file) != '"') return field;
    } else if (c < 32 && c != '\n' && c != '\r') {
      continue;
    }
    field += static_cast<char>(c);
  }
}

// An unquoted field starting with c; the character that ended it is left in the slot.
std::string UnquotedField(FileValue* file, int32_t c, bool typed) {
  std::string field;
  for (;;) {
    if (c == ',' || c == '\n' || IsEndOfFile(file, c) || (!typed && c == '\r')) return field;
    if (c >= 32) field += static_cast<char>(c);
    if (typed && field.size() == kTypedFieldLimit) return field;
    c = ReadCharacter(file);
  }
}

// The C library's atoi, with an out-of-range value held at the nearest int32 bound.
int32_t AtoiClamped(const std::string& text) {
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

RV TypedField(const std::string& field) {
  bool has_point = false;
  for (char c : field) {
    if (c == '.') has_point = true;
    else if (!(c >= '0' && c <= '9') && c != ' ' && c != '-') return StringValue(field);
  }
  if (has_point) return MakeNumeric(std::strtod(field.c_str(), nullptr));
  return MakeInteger(AtoiClamped(field));
}

RV ReadLine(FileValue* file, bool typed) {
  RV tuple = Protect(MakeTuple());
  file->current = 0;
  while (file->current != '\n' && !StreamEnded(file)) {
    int32_t c = ReadCharacter(file);
    while (c == '\r') c = ReadCharacter(file);
    if (c == '"')
      AppendValue(tuple, StringValue(QuotedField(file)));
    else if (typed)
      AppendValue(tuple, TypedField(UnquotedField(file, c, true)));
    else
      AppendValue(tuple, StringValue(UnquotedField(file, c, false)));
    while (file->current == '\r') ReadCharacter(file);
  }
  return Unprotect1(tuple);
}

RV CsvNode(Operand* operand, const char* type_error, bool typed) {
  FileValue* file = ReaderFileArgument(operand, type_error, "Attempt to read from closed file");
  RV result = ReadCsvLine(file, typed);
  Pop();
  return result;
}

}  // namespace

RV ReadCsvLine(FileValue* file, bool typed) {
  try {
    return ReadLine(file, typed);
  } catch (const std::bad_alloc&) {
    ExecError("svin cant allocate enough memory");
  }
}

RV TinNode(Operand* operand, Operand*) { return CsvNode(operand, "tin requires file object", true); }
RV StinNode(Operand* operand, Operand*) { return CsvNode(operand, "stin requires file object", false); }
