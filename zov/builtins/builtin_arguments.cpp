// Argument helpers of the file, folder and registry builtins.
#include "zov/builtins/builtin_arguments.h"

#include "zov/core/eval.h"
#include "zov/core/execerror.h"

// Helpers that evaluate an operand, test the type of the result and unpack it into C++ values.
// Failed tests end in ArgumentError, which never returns, so the code after a test can rely on it.
// Shaped is the exception: it reports a mismatch as null and leaves the choice of message to its
// caller.
void ArgumentError(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

std::vector<RV> TupleArguments(Operand* operand, int32_t order, const char* order_message) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != order) ArgumentError(operand, order_message);
  return TupleElements(v);
}

RV Shaped(RV value, std::initializer_list<std::initializer_list<int32_t>> shapes) {
  if (value->type != TUPLE_RV) return nullptr;
  for (const auto& types : shapes) {
    // A list of another length is passed over before any element is read, which keeps the indexes
    // inside the tuple.
    if (AsTuple(value)->order != static_cast<int32_t>(types.size())) continue;
    int32_t i = 0;
    bool fits = true;
    for (int32_t type : types) fits = fits && (type == 0 || ItemValue(value, i++)->type == type);
    if (fits) return value;
  }
  return nullptr;
}

int32_t IntegerArgument(Operand* operand, const char* message) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) ArgumentError(operand, message);
  return IntegerOf(v);
}

std::string StringOf(RV string) { return std::string(StringText(string)); }

std::string StringArgument(Operand* operand, const char* message) {
  RV v = EvalOperand(operand);
  if (v->type != STRING_RV) ArgumentError(operand, message);
  return StringOf(v);
}
