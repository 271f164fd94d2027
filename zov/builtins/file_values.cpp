// Opening file values: a file that cannot be read still gives a file value that reads as
// ended; a file that cannot be created gives the failure's error name instead.
#include "zov/builtins/file_values.h"

#include "common/bufstream.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

const char* FileNameArgument(Operand* operand, const char* type_error) {
  RV name = EvalOperand(operand);
  if (name->type != STRING_RV) ExecError("%s line %d, %s", operand->file, operand->line, type_error);
  return StringText(name);
}

}  // namespace

RV InputNode(Operand* operand, Operand*) { return MakeInputFile(FileNameArgument(operand, "FileInput requires string")); }

RV OutputNode(Operand* operand, Operand*) {
  return MakeOutputFile(FileNameArgument(operand, "FileOutput requires string"));
}

RV AppendNode(Operand* operand, Operand*) {
  return MakeAppendFile(FileNameArgument(operand, "FileOutput requires string"));
}

// A closed file has nothing more to read.
RV EofNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type != FILE_RV) ExecError("%s line %d, eof requires file object", operand->file, operand->line);
  BufStream* stream = static_cast<FileValue*>(value)->stream;
  return MakeInteger(!stream || stream->failed ? 1 : 0);
}
