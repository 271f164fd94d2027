// The readers' common input: file arguments, the look-ahead slot and the end test.
#include "zov/builtins/reader_input.h"

#include "common/bufstream.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

// Readers take their file through the first function, then pull bytes one at a time into the
// file's look-ahead slot. Because the end code is also a legal byte, the end test checks the
// stream's state as well as the character.
FileValue* ReaderFileArgument(Operand* operand, const char* type_error, const char* closed_error) {
  RV value = EvalOperand(operand);
  if (value->type != FILE_RV) ExecError("%s line %d, %s", operand->file, operand->line, type_error);
  auto* file = static_cast<FileValue*>(value);
  // A closed file value keeps its type but has a null stream, which the functions below
  // dereference without checking.
  if (!file->stream) ExecError("%s line %d, %s", operand->file, operand->line, closed_error);
  Protect(file);
  return file;
}

int32_t ReadCharacter(FileValue* file) {
  file->current = file->stream->output ? kBufStreamEnd : BufGetc(file->stream);
  return file->current;
}

bool StreamEnded(const FileValue* file) { return file->stream->failed || file->stream->output; }

bool IsEndOfFile(const FileValue* file, int32_t c) { return c == kBufStreamEnd && StreamEnded(file); }

RV StringValue(const std::string& text) { return MakeStringN(text.data(), static_cast<int32_t>(text.size())); }
