// The type tests. isimage covers the ten image codes (GIF to BMP); a bitmap graphic value
// is not an image.
#include "zov/builtins/typetests.h"

#include "zov/core/eval.h"

namespace {

// With one argument the range closes to a single code and the test is an equality. With two, it
// relies on the numeric order of the type codes: a code placed between the two bounds would also
// answer 1.
template <int32_t lowest, int32_t highest = lowest>
RV HasTypeIn(Operand* operand) {
  // The operand is evaluated once, side effects included, though only its type is kept; nothing
  // reads the value after MakeInteger.
  int32_t type = EvalOperand(operand)->type;
  return MakeInteger(type >= lowest && type <= highest ? 1 : 0);
}

}  // namespace

// Integers carry REF_RV, so isnum answers 0 for them and isref answers 1.
RV IsNumNode(Operand* operand, Operand*) { return HasTypeIn<NUM_RV>(operand); }
RV IsRefNode(Operand* operand, Operand*) { return HasTypeIn<REF_RV>(operand); }
RV IsStringNode(Operand* operand, Operand*) { return HasTypeIn<STRING_RV>(operand); }
RV IsTupleNode(Operand* operand, Operand*) { return HasTypeIn<TUPLE_RV>(operand); }
RV IsLambdaNode(Operand* operand, Operand*) { return HasTypeIn<LAMBDA_RV>(operand); }
RV IsZipNode(Operand* operand, Operand*) { return HasTypeIn<ZIP_RV>(operand); }
RV IsI64Node(Operand* operand, Operand*) { return HasTypeIn<I64_RV>(operand); }
RV IsDateNode(Operand* operand, Operand*) { return HasTypeIn<DATE_RV>(operand); }
RV IsTimeNode(Operand* operand, Operand*) { return HasTypeIn<TIME_RV>(operand); }
RV IsByteNode(Operand* operand, Operand*) { return HasTypeIn<BYTE_RV>(operand); }
// The one test over a range of codes.
RV IsImageNode(Operand* operand, Operand*) { return HasTypeIn<GIF_RV, BMP_RV>(operand); }
RV IsChildNode(Operand* operand, Operand*) { return HasTypeIn<CHILD_RV>(operand); }
RV IsControlNode(Operand* operand, Operand*) { return HasTypeIn<CONTROL_RV>(operand); }
RV IsUndefNode(Operand* operand, Operand*) { return HasTypeIn<UNDEF_RV>(operand); }
