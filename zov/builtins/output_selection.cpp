// Output selection: a socket, a tuple, a file or the window becomes the target of what the
// script prints; pshsel and popsel keep earlier targets on a stack.
#include "zov/builtins/output_selection.h"

#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/output.h"

namespace {

[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

// The target a value names; false when it names none of the kinds that can be selected.
bool SelectValue(RV v) {
  switch (v->type) {
    case REF_RV: SelectOutputSocket(IntegerOf(v)); return true;
    case TUPLE_RV: SelectOutputTuple(v); return true;
    case FILE_RV: SelectOutputFile(static_cast<FileValue*>(v)->stream); return true;
    default: return false;
  }
}

}  // namespace

RV SelectNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  // Drawing into a bitmap needs a device the display list can draw into, which the window
  // layer does not give yet.
  if (v->type == BMP_RV) Fail(operand, "select of a bitmap is not available");
  if (v->type == FILE_RV && !static_cast<FileValue*>(v)->stream) Fail(operand, "select of a closed file");
  if (!SelectValue(v)) Fail(operand, "select requires file or child or ref");
  return UnitValue;
}

RV PshselNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  bool selectable = v->type == REF_RV || v->type == TUPLE_RV ||
                    (v->type == FILE_RV && static_cast<FileValue*>(v)->stream);
  if (!selectable) Fail(operand, "pshsel requires child window, file or ref 0");
  PushSelection();
  SelectValue(v);
  return UnitValue;
}

RV PopselNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  if (!PopSelection()) Fail(operand, "popsel empty selection stack");
  return UnitValue;
}

RV GetselectNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  if (int32_t socket = SelectedOutputSocket()) return MakeInteger(socket);
  if (BufStream* file = OutputFile()) return MakeFile(file);
  if (RV tuple = OutputTuple()) return tuple;
  return MakeInteger(0);
}
