// CompareValues: the ordering of values that relational operators and sort use.
#include "zov/core/compare.h"

#include <algorithm>

#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

// Integers are widened to double before they come here, so a 64-bit value beyond 2^53 is compared
// after rounding.
int32_t Sign(double a, double b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;  // equal, or a NaN on either side
}

// Compares instead of subtracting, so extremes such as INT32_MIN against 1 cannot overflow.
template <typename T>
int32_t Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Bytes are read as unsigned, so 0xE9 sorts after "z". The terminator takes part in the last step,
// so a prefix sorts first: "ab" against "abc" ends as 0 against "c" and gives -1.
int32_t CompareStrings(RV a, RV b) {
  const auto* x = reinterpret_cast<const unsigned char*>(StringText(a));
  const auto* y = reinterpret_cast<const unsigned char*>(StringText(b));
  while (*x && *x == *y) x++, y++;
  return Order<int>(*x, *y);
}

// The first unequal pair of elements decides; length counts only when the shared part is equal, so
// (1, 2) sorts before (1, 2, 0).
int32_t CompareTuples(RV a, RV b, const char* file, int32_t line) {
  int32_t shorter = std::min(TupleOrder(a), TupleOrder(b));
  for (int32_t i = 0; i < shorter; i++)
    if (int32_t result = CompareValues(ElementValue(a, i), ElementValue(b, i), file, line)) return result;
  return Order<int32_t>(TupleOrder(a), TupleOrder(b));
}

}  // namespace

// The type of a picks the case, and each case then tests the type of b. ExecError does not return,
// so no case runs on into the next.
int32_t CompareValues(RV a, RV b, const char* file, int32_t line) {
  // Nested tuples come back through here, so the depth check runs again at each level.
  CheckEvaluationDepth(file, line);
  int32_t bt = b->type;
  switch (a->type) {
    case NUM_RV:
      if (bt == NUM_RV || bt == REF_RV || bt == I64_RV) return Sign(NumericOf(a), bt == I64_RV ? static_cast<double>(Integer64Of(b)) : ToDouble(b));
      if (bt == UNDEF_RV) return 1;
      ExecError("%s line %d, Invalid type for Num Compare, %d", file, line, bt);
    case REF_RV:
      if (bt == NUM_RV) return Sign(IntegerOf(a), NumericOf(b));
      if (bt == REF_RV) return Order(IntegerOf(a), IntegerOf(b));
      if (bt == I64_RV) return Order<int64_t>(IntegerOf(a), Integer64Of(b));
      // Integer zero sorts below a field; the FIELD_RV case gives the mirrored answer.
      if (bt == FIELD_RV && IntegerOf(a) == 0) return -1;
      if (bt == UNDEF_RV) return 1;
      ExecError("%s line %d, Invalid type for Ref Compare, %d", file, line, bt);
    case I64_RV:
      if (bt == NUM_RV) return Sign(static_cast<double>(Integer64Of(a)), NumericOf(b));
      if (bt == REF_RV) return Order<int64_t>(Integer64Of(a), IntegerOf(b));
      if (bt == I64_RV) return Order(Integer64Of(a), Integer64Of(b));
      if (bt == FIELD_RV && Integer64Of(a) == 0) return -1;
      if (bt == UNDEF_RV) return 1;
      ExecError("%s line %d, Invalid type for i64 Compare, %d", file, line, bt);
    case STRING_RV:
      if (bt == STRING_RV) return CompareStrings(a, b);
      if (bt == UNDEF_RV) return 1;
      ExecError("%s line %d, String compared to non-string", file, line);
    case TUPLE_RV:
      if (bt == TUPLE_RV) return CompareTuples(a, b, file, line);
      if (bt == UNDEF_RV) return 1;
      ExecError("%s line %d, Tuple compared to non-tuple", file, line);
    case DATE_RV:
      // Dates compare as unsigned, so a day number of -1 sorts after the positive ones; times
      // compare as signed.
      if (bt == DATE_RV) return Order(static_cast<uint32_t>(IntegerOf(a)), static_cast<uint32_t>(IntegerOf(b)));
      if (bt == UNDEF_RV) return 1;
      ExecError("%s line %d, Invalid type for Date Compare, %d", file, line, bt);
    case TIME_RV:
      if (bt == TIME_RV) return Order(IntegerOf(a), IntegerOf(b));
      if (bt == UNDEF_RV) return 1;
      ExecError("%s line %d, Invalid type for Date Compare, %d", file, line, bt);
    case FIELD_RV:
      if (bt == REF_RV && IntegerOf(b) == 0) return 1;
      // Fields have no order but that of their addresses.
      if (bt == FIELD_RV) return a == b ? 0 : Order(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
      if (bt == UNDEF_RV) return 1;
      ExecError("%s line %d, Invalid type for Field Compare, %d", file, line, bt);
    case UNDEF_RV: return bt == UNDEF_RV ? 0 : 1;
    default:
      // The remaining types have identity only: 1 here means "not the same object", not "greater".
      if (a->type == bt) return a == b ? 0 : 1;
      ExecError("%s line %d, Compare of different types, %s, %s", file, line, TypeName(a->type), TypeName(bt));
  }
}
