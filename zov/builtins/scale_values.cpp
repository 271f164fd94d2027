// Scale values from one number (both factors, greater than 0) or a pair of numerics.
#include "zov/builtins/scale_values.h"

#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/image_values.h"
#include "zov/core/eval.h"
#include "zov/core/heap.h"

namespace {

// One number serves as both factors, so the integer 2 gives (2.0, 2.0). A pair must hold two
// NUM_RV values: integers are refused there, and the test for being greater than 0 applies to the
// single number only.
RV MakeScale(Operand* operand, int32_t type) {
  RV v = EvalOperand(operand);
  double x = 0, y = 0;
  if (v->type == NUM_RV || v->type == REF_RV) {
    x = y = ToDouble(v);
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(x > 0)) ArgumentError(operand, "scale rv to be greater than 0");
  } else if (v->type == TUPLE_RV) {
    if (AsTuple(v)->order != 2) ArgumentError(operand, "scale/abscale require tuple of order 2");
    RV a = ItemValue(v, 0), b = ItemValue(v, 1);
    if (a->type != NUM_RV || b->type != NUM_RV) ArgumentError(operand, "scale/abscale require (num, num)");
    x = NumericOf(a);
    y = NumericOf(b);
  } else {
    ArgumentError(operand, "scale requires num or ref rv");
  }
  // Both factors are already copied into locals, so the argument needs no protection during this
  // allocation.
  auto* scale = static_cast<ScaleValue*>(Alloc(static_cast<int32_t>(sizeof(ScaleValue))));
  scale->type = type;
  scale->x = x;
  scale->y = y;
  return scale;
}

}  // namespace

RV ScaleNode(Operand* operand, Operand*) { return MakeScale(operand, SCALE_RV); }
RV AbscaleNode(Operand* operand, Operand*) { return MakeScale(operand, ABSCALE_RV); }
