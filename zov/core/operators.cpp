// The infix and prefix operators: arithmetic, concatenation, vector products,
// add-assign, comparisons, and the logical and bitwise operators.
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/base/arith.h"
#include "zov/core/compare.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/noderuns.h"

namespace {

// Both operands of a binary operator: the left protected while the right is evaluated.
struct Pair {
  // Either half may be a literal's compile-time record rather than a fresh value, so an operator
  // may compute from it freely but must not return it without Owned.
  RV left;
  RV right;
};

// Operators that hand an operand read by ReadOperand back as their result pass it
// through Owned, so no compile-time value ever reaches a script.
RV Owned(RV v) {
  // A value that is not permanent can be handed on as it is. Only integers and numerics are ever
  // read in place (see IsNumberLiteral), so those are the two types copied below.
  if (!IsPermanentBlock(v)) return v;
  if (v->type == REF_RV) return IntegerResult(IntegerOf(v));
  if (v->type == NUM_RV) return MakeNumeric(NumericOf(v));
  return v;
}

// The right operand's value, read after the left one's (a).
RV ReadRight(RV a, Operand* right) {
  // A number literal read in place and an identifier's value allocate nothing, so the
  // left value needs no protection while they are read.
  Operand* primary = PrimaryOf(right);
  // This hands out the literal's own record and skips the copy that EvalOperand would make.
  if (IsNumberLiteral(primary)) return primary->literal;
  if (primary->kind == OperandIdentifier) return EvalOperand(right);
  // Evaluating any other operand may run arbitrary script code that allocates, and until then a
  // may be held by nothing but this local.
  Protect(a);
  RV b = EvalOperand(right);
  Pop();
  return b;
}

// Evaluates strictly left to right, so side effects of the left operand are seen by the right one.
Pair EvalBoth(Operand* left, Operand* right) {
  RV a = ReadOperand(left);
  return {a, ReadRight(a, right)};
}

// An operand read by the shape its node was built with; the same value ReadOperand gives.
template <OperandShape Shape>
RV ReadShaped(Operand* operand) {
  if constexpr (Shape == OperandShape::kNumber) {
    // Valid only when ShapeOf answered kNumber for this operand: the path through the one wrapping
    // node to the literal is followed without any test.
    return operand->node->operand1->literal;
  } else if constexpr (Shape == OperandShape::kOther) {
    return ReadOperand(operand);
  } else {
    return EvalShaped<Shape>(operand);
  }
}

// EvalBoth for operands of known shapes.
template <OperandShape Left, OperandShape Right>
Pair ReadBoth(Operand* left, Operand* right) {
  RV a = ReadShaped<Left>(left);
  // Variables and number literals are read without allocating, so these pairings skip the Protect
  // and Pop that a sub-expression on the right needs.
  if constexpr (Right == OperandShape::kVariable || Right == OperandShape::kNumber) {
    return {a, ReadShaped<Right>(right)};
  } else if constexpr (Right == OperandShape::kNode) {
    Protect(a);
    RV b = ReadShaped<Right>(right);
    Pop();
    return {a, b};
  } else {
    // The shape says nothing useful here, so ReadRight decides on each evaluation whether a needs
    // protection.
    return {a, ReadRight(a, right)};
  }
}

// The types whose payload IntegerOf reads as 32 bits; integer64 is kept apart because it needs
// Integer64Of.
bool IsIntegerLike(int32_t type) { return type == REF_RV || type == DATE_RV || type == TIME_RV; }

// An integer, date or time widened to 64 bits; a date in the unsigned cells as unsigned.
int64_t Widen(RV v, bool dateUnsigned) {
  if (v->type == I64_RV) return Integer64Of(v);
  // With the bits of -1, a date widens to 4294967295 here and to -1 on the signed path below.
  // Times are always taken as signed.
  if (v->type == DATE_RV && dateUnsigned) return static_cast<uint32_t>(IntegerOf(v));
  return IntegerOf(v);
}

// The counterpart of Widen for numeric results. Callers must have checked for a scalar first,
// since every type not named here is read as a 32-bit integer.
double AsDouble(RV v, bool dateUnsigned) {
  switch (v->type) {
    case NUM_RV: return NumericOf(v);
    case I64_RV: return static_cast<double>(Integer64Of(v));
    case DATE_RV: return dateUnsigned ? static_cast<double>(static_cast<uint32_t>(IntegerOf(v))) : IntegerOf(v);
    default: return IntegerOf(v);
  }
}

// Undefined and tuple values are not scalars, so operators must deal with them before calling
// Widen, AsDouble or AddScalars.
bool IsScalar(int32_t type) { return type == NUM_RV || type == I64_RV || IsIntegerLike(type); }

// Names the offending type in words, while TypeCodeError prints its number. Each operator keeps to
// one form per message, and scripts see the difference in the error text.
[[noreturn]] void TypeError(const char* op, RV offending, Operand* place) {
  ExecError("%s line %d, Invalid type for %s, %s", place->file, place->line, op, TypeName(offending->type));
}

[[noreturn]] void TypeCodeError(const char* op, RV offending, Operand* place) {
  ExecError("%s line %d, Invalid type for %s, %d", place->file, place->line, op, offending->type);
}

// The sum of two scalars by the addition table (also the add-assign table, which
// differs only in a date on the left of a numeric or integer64).
RV AddScalars(RV a, RV b, bool leftDateUnsigned) {
  int32_t at = a->type, bt = b->type;
  // Numeric wins over integer64, and integer64 over the 32-bit types. A date on the right of a
  // numeric is unsigned, but on the left it follows leftDateUnsigned: with the bits of -1, 1.0 +
  // date is 4294967296.0, while date + 1.0 is 0.0 for plain addition.
  if (at == NUM_RV || bt == NUM_RV) {
    bool bUnsigned = at == NUM_RV || at == I64_RV;
    return MakeNumeric(AsDouble(a, leftDateUnsigned) + AsDouble(b, bUnsigned));
  }
  if (at == I64_RV || bt == I64_RV) {
    bool bUnsigned = at == I64_RV;
    return MakeInteger64(WrapAdd64(Widen(a, leftDateUnsigned), Widen(b, bUnsigned)));
  }
  // Only 32-bit types are left. The sum wraps, so 2147483647 + 1 gives -2147483648, and a date or
  // time plus an integer comes back as a plain integer.
  return IntegerResult(WrapAdd(IntegerOf(a), IntegerOf(b)));
}

// A tuple of numerics: every element's ToDouble plus an integer.
RV TuplePlusInteger(RV tuple, int32_t n) {
  // Each element appended makes a new numeric, so both the source and the growing result stay
  // protected through the loop. As an example, (1, 2) + 3 gives (4.0, 5.0).
  Protect(tuple);
  RV result = Protect(MakeTuple());
  for (ElementRef element : ElementsOf(tuple)) AppendValue(result, MakeNumeric(ToDouble(element.Value()) + n));
  return Unprotect2(result);
}

// Adds element by element and gives numerics even when both tuples hold integers, unlike
// TupleDifference, which works on integers and gives integers.
RV TupleSum(RV a, RV b, Operand* place) {
  if (AsTuple(a)->order != AsTuple(b)->order)
    ExecError("%s line %d, non-conforming vectors for +", place->file, place->line);
  Protect(a);
  Protect(b);
  RV result = Protect(MakeTuple());
  for (int32_t i = 0; i < TupleOrder(a); i++)
    AppendValue(result, MakeNumeric(ToDouble(ElementValue(a, i)) + ToDouble(ElementValue(b, i))));
  return Unprotect3(result);
}

int32_t VectorElement(RV element, Operand* place) {
  if (element->type != REF_RV) ExecError("%s line %d, vector element type error for -", place->file, place->line);
  return IntegerOf(element);
}

// Subtracts n from every element with 32-bit wrapping, so (5, 7) - 2 gives the integers (3, 5).
// There is no form for an integer minus a tuple.
RV TupleMinusInteger(RV tuple, int32_t n, Operand* place) {
  Protect(tuple);
  RV result = Protect(MakeTuple());
  for (ElementRef element : ElementsOf(tuple))
    AppendValue(result, IntegerResult(WrapSub(VectorElement(element.Value(), place), n)));
  return Unprotect2(result);
}

// The orders must match before any element is read; after that each pair is checked and subtracted
// in turn, so (5, 7) - (1, 2) gives (4, 5).
RV TupleDifference(RV a, RV b, Operand* place) {
  if (AsTuple(a)->order != AsTuple(b)->order)
    ExecError("%s line %d, non-conforming vectors for -", place->file, place->line);
  Protect(a);
  Protect(b);
  RV result = Protect(MakeTuple());
  for (int32_t i = 0; i < TupleOrder(a); i++)
    AppendValue(result,
                IntegerResult(WrapSub(VectorElement(ElementValue(a, i), place), VectorElement(ElementValue(b, i), place))));
  return Unprotect3(result);
}

// The text of a followed by the text of b (NULs included), copied once into the new string.
RV JoinStrings(RV a, RV b) {
  int32_t first = StringLength(a);
  int32_t second = StringLength(b);
  Protect(a);
  Protect(b);
  // Both texts are read after this allocation, which is why a and b have to be protected across
  // it.
  RV joined = NewStringBlock(static_cast<int32_t>(static_cast<int64_t>(first) + second));
  memcpy(StringText(joined), StringText(a), static_cast<size_t>(first));
  memcpy(StringText(joined) + first, StringText(b), static_cast<size_t>(second));
  return Unprotect2(joined);
}

std::string DecimalText(RV v) {
  // The longest text is the smallest integer64, 20 characters with its sign, so 32 bytes always
  // hold it and the terminator.
  char text[32];
  if (v->type == I64_RV)
    snprintf(text, sizeof text, "%" PRId64, Integer64Of(v));
  else
    snprintf(text, sizeof text, "%d", IntegerOf(v));
  return text;
}

// One component of a cross product, a * b - c * d; CrossNode picks the four factors.
double ProductComponent(double a, double b, double c, double d) { return a * b - c * d; }

// Truth in a script is the integer 1 or 0, which AndNode, OrNode and NotNode accept directly.
RV TruthValue(bool truth) { return IntegerResult(truth ? 1 : 0); }

// The relations, each as what it asks of a three-way order.
struct Less { static bool Holds(int32_t order) { return order < 0; } };
struct Greater { static bool Holds(int32_t order) { return order > 0; } };
struct LessOrEqual { static bool Holds(int32_t order) { return order <= 0; } };
struct GreaterOrEqual { static bool Holds(int32_t order) { return order >= 0; } };
struct Equal { static bool Holds(int32_t order) { return order == 0; } };
struct NotEqual { static bool Holds(int32_t order) { return order != 0; } };

// The truth of a relational comparison, by the three-way order of its operands.
template <typename Relation, OperandShape Left = OperandShape::kOther, OperandShape Right = OperandShape::kOther>
bool Holds(Operand* left, Operand* right) {
  Pair p = ReadBoth<Left, Right>(left, right);
  // Two integers, the common case of loop and recursion tests, compare here directly.
  if (p.left->type == REF_RV && p.right->type == REF_RV) {
    int32_t a = IntegerOf(p.left), b = IntegerOf(p.right);
    // The order is found by comparing, not by a - b, because the difference of -2147483648 and 1
    // would overflow and report the wrong order.
    return Relation::Holds(a < b ? -1 : (a > b ? 1 : 0));
  }
  // All other pairings, mixed number types included, are ordered by CompareValues, which gets the
  // left operand's place for its errors.
  return Relation::Holds(CompareValues(p.left, p.right, left->file, left->line));
}

// Takes integers only and compares their 32 bits as unsigned, so -1 counts as 4294967295 and is
// greater than 1. An error names the right operand's place whichever side is at fault.
RV UnsignedCompare(Operand* left, Operand* right, bool (*holds)(uint32_t, uint32_t)) {
  Pair p = EvalBoth(left, right);
  if (p.left->type != REF_RV || p.right->type != REF_RV)
    ExecError("%s line %d, %%< non ref operand", right->file, right->line);
  return TruthValue(holds(static_cast<uint32_t>(IntegerOf(p.left)), static_cast<uint32_t>(IntegerOf(p.right))));
}

// && and ||: integers and integer64s, an integer joining an integer64 widened with its sign.
RV Bitwise(Operand* left, Operand* right, const char* op, int64_t (*combine)(int64_t, int64_t)) {
  Pair p = EvalBoth(left, right);
  bool leftOk = p.left->type == REF_RV || p.left->type == I64_RV;
  bool rightOk = p.right->type == REF_RV || p.right->type == I64_RV;
  // Both operands have already been evaluated by now; when both have a wrong type, the left one is
  // reported.
  if (!leftOk) TypeCodeError(op, p.left, left);
  if (!rightOk) TypeCodeError(op, p.right, right);
  // Combining two integers in 64 bits and keeping the low 32 gives the same bits as a 32-bit
  // operation would, so one combine function serves both widths.
  if (p.left->type == REF_RV && p.right->type == REF_RV)
    return IntegerResult(static_cast<int32_t>(combine(IntegerOf(p.left), IntegerOf(p.right))));
  // Sign extension matters here: the integer -1 becomes all ones, so ANDing it with the integer64
  // 4294967296 keeps that value whole.
  return MakeInteger64(combine(Widen(p.left, false), Widen(p.right, false)));
}

// The operators whose nodes have faster runs, as functions of their operands' values
// other than two integers; left and right are the operands, for the places errors name.
RV Sum(RV a, RV b, Operand* left, Operand* right) {
  int32_t at = a->type, bt = b->type;
  // Undefined on the left is neutral for +, and b is returned whatever its type, without a check.
  // Owned is needed because b may be a literal's record.
  if (at == UNDEF_RV) return Owned(b);
  if (IsScalar(at)) {
    if (bt == UNDEF_RV) return Owned(a);
    if (IsScalar(bt)) return AddScalars(a, b, false);
    // A scalar can be added to a tuple only if it is a plain integer; a numeric, date or integer64
    // beside a tuple is a type error.
    if (bt == TUPLE_RV && at == REF_RV) return TuplePlusInteger(b, IntegerOf(a));
    TypeError("+", b, right);
  }
  if (at == TUPLE_RV) {
    if (bt == REF_RV) return TuplePlusInteger(a, IntegerOf(b));
    if (bt == TUPLE_RV) return TupleSum(a, b, left);
    TypeError("+", b, right);
  }
  TypeError("+", a, left);
}

RV Difference(RV a, RV b, Operand* left, Operand* right) {
  int32_t at = a->type, bt = b->type;
  bool rightDateOrTime = bt == DATE_RV || bt == TIME_RV;
  // Subtracting undefined leaves a scalar as it is, and undefined minus undefined stays undefined.
  // A tuple minus undefined falls through to the type error below.
  if (bt == UNDEF_RV && at != TUPLE_RV && (IsScalar(at) || at == UNDEF_RV)) return Owned(a);
  if (at == UNDEF_RV) {
    // An undefined left operand counts as zero, so the result is b negated. Dates, times and
    // tuples cannot be negated this way.
    if (bt == NUM_RV) return MakeNumeric(-NumericOf(b));
    if (bt == REF_RV) return IntegerResult(WrapNeg(IntegerOf(b)));
    if (bt == I64_RV) return MakeInteger64(DoubleToInt64(-static_cast<double>(Integer64Of(b))));
    TypeError("-", b, right);
  }
  if (at == NUM_RV || at == I64_RV) {
    // A date or time cannot be taken from a numeric or integer64, although the branch below lets
    // an integer, date or time on the left have one subtracted.
    if (rightDateOrTime || !IsScalar(bt)) TypeError("-", b, right);
  } else if (IsIntegerLike(at)) {
    if (!IsScalar(bt)) TypeError("-", b, right);
  } else if (at == TUPLE_RV) {
    if (bt == REF_RV) return TupleMinusInteger(a, IntegerOf(b), left);
    if (bt == TUPLE_RV) return TupleDifference(a, b, left);
    TypeError("-", b, right);
  } else {
    TypeError("-", a, left);
  }
  // Both sides are known to be scalars from here on. Dates are read as signed throughout, and the
  // difference of two dates is a plain integer.
  if (at == NUM_RV || bt == NUM_RV) return MakeNumeric(AsDouble(a, false) - AsDouble(b, false));
  if (at == I64_RV || bt == I64_RV) return MakeInteger64(WrapSub64(Widen(a, false), Widen(b, false)));
  return IntegerResult(WrapSub(IntegerOf(a), IntegerOf(b)));
}

RV Product(RV a, RV b, Operand* left, Operand* right) {
  // Dates and times are left out on purpose of the test, so multiplying one is a type error even
  // though + and - accept them.
  auto numberType = [](int32_t t) { return t == NUM_RV || t == REF_RV || t == I64_RV; };
  // Undefined acts as a neutral factor. On the left it returns b before b's type is looked at; on
  // the right it returns a only once a has proved to be a number.
  if (a->type == UNDEF_RV) return Owned(b);
  if (!numberType(a->type)) TypeError("*", a, left);
  if (b->type == UNDEF_RV) return Owned(a);
  if (!numberType(b->type)) TypeError("*", b, right);
  if (a->type == NUM_RV || b->type == NUM_RV) return MakeNumeric(AsDouble(a, false) * AsDouble(b, false));
  if (a->type == I64_RV || b->type == I64_RV) return MakeInteger64(WrapMul64(Widen(a, false), Widen(b, false)));
  return IntegerResult(WrapMul(IntegerOf(a), IntegerOf(b)));
}

// +, - and *: two integers wrap here, anything else goes by the operator's table.
struct Plus {
  static int32_t Integers(int32_t a, int32_t b) { return WrapAdd(a, b); }
  static RV Values(RV a, RV b, Operand* left, Operand* right) { return Sum(a, b, left, right); }
};
struct Minus {
  static int32_t Integers(int32_t a, int32_t b) { return WrapSub(a, b); }
  static RV Values(RV a, RV b, Operand* left, Operand* right) { return Difference(a, b, left, right); }
};
struct Times {
  static int32_t Integers(int32_t a, int32_t b) { return WrapMul(a, b); }
  static RV Values(RV a, RV b, Operand* left, Operand* right) { return Product(a, b, left, right); }
};

// With the default shapes this works for operands of any form. An instance with other shapes may
// run only on a node whose operands ShapeOf classified that way.
template <typename Operator, OperandShape Left = OperandShape::kOther, OperandShape Right = OperandShape::kOther>
RV Arithmetic(Operand* left, Operand* right) {
  Pair p = ReadBoth<Left, Right>(left, right);
  if (p.left->type == REF_RV && p.right->type == REF_RV)
    return IntegerResult(Operator::Integers(IntegerOf(p.left), IntegerOf(p.right)));
  return Operator::Values(p.left, p.right, left, right);
}

template <typename Relation, OperandShape Left = OperandShape::kOther, OperandShape Right = OperandShape::kOther>
RV Comparison(Operand* left, Operand* right) {
  return TruthValue(Holds<Relation, Left, Right>(left, right));
}

// Every pairing of operand shapes, indexed by left shape * kOperandShapes + right shape.
template <typename Function>
using ShapeTable = std::array<Function, kOperandShapes * kOperandShapes>;

// LeftShape and RightShape undo ShapeIndex: index 6 gives 6 / 4 = 1, a number on the left, and 6 %
// 4 = 2, a sub-expression on the right.
constexpr OperandShape LeftShape(int32_t index) { return static_cast<OperandShape>(index / kOperandShapes); }
constexpr OperandShape RightShape(int32_t index) { return static_cast<OperandShape>(index % kOperandShapes); }

template <typename Operator, int32_t... I>
constexpr ShapeTable<NodeFunction> ArithmeticRuns(std::integer_sequence<int32_t, I...>) {
  // The pack expands in the order 0 to 15, so each entry lands at the index its own shapes compute
  // to.
  return {Arithmetic<Operator, LeftShape(I), RightShape(I)>...};
}

template <typename Relation, int32_t... I>
constexpr ShapeTable<NodeFunction> ComparisonRuns(std::integer_sequence<int32_t, I...>) {
  return {Comparison<Relation, LeftShape(I), RightShape(I)>...};
}

template <typename Relation, int32_t... I>
constexpr ShapeTable<ComparisonTruth> ComparisonTruths(std::integer_sequence<int32_t, I...>) {
  // These are the bare truth functions, without the integer value that Comparison wraps around the
  // same result.
  return {Holds<Relation, LeftShape(I), RightShape(I)>...};
}

using ShapeIndices = std::make_integer_sequence<int32_t, kOperandShapes * kOperandShapes>;

}  // namespace

// The addresses of these functions are also the keys by which OperatorRun finds the faster runs,
// so a node function replaced here must be replaced in kOperatorRuns too.
RV AddNode(Operand* left, Operand* right) { return Arithmetic<Plus>(left, right); }
RV SubtractNode(Operand* left, Operand* right) { return Arithmetic<Minus>(left, right); }
RV MultiplyNode(Operand* left, Operand* right) { return Arithmetic<Times>(left, right); }

// The second parameter is unused; it is there because every node function has the same signature.
RV NegateNode(Operand* value, Operand*) {
  RV v = EvalOperand(value);
  switch (v->type) {
    case NUM_RV: return MakeNumeric(-NumericOf(v));
    case REF_RV: return IntegerResult(WrapNeg(IntegerOf(v)));
    case I64_RV: return MakeInteger64(WrapNeg64(Integer64Of(v)));
    // Negating undefined gives 0, not undefined.
    case UNDEF_RV: return IntegerResult(0);
    default: TypeError("-", v, value);
  }
}

RV DivideNode(Operand* left, Operand* right) {
  Pair p = EvalBoth(left, right);
  RV a = p.left, b = p.right;
  auto numberType = [](int32_t t) { return t == NUM_RV || t == REF_RV || t == I64_RV; };
  // Undefined on the left gives 0 before the right operand is checked, so undefined / 0 is 0 and
  // not an error. Undefined on the right is a type error.
  if (a->type == UNDEF_RV) return IntegerResult(0);
  if (!numberType(a->type)) TypeCodeError("/", a, left);
  if (!numberType(b->type)) TypeCodeError("/", b, right);
  // A numeric divisor counts as zero when its magnitude is below 0.0000001, so dividing by
  // 0.00000005 is reported while dividing by 0.000001 is carried out. Integers must be exactly 0.
  bool zero = b->type == NUM_RV ? std::fabs(NumericOf(b)) < 0.0000001
                                : (b->type == REF_RV ? IntegerOf(b) == 0 : Integer64Of(b) == 0);
  if (zero) ExecError("%s line %d, division by zero", right->file, right->line);
  if (a->type == NUM_RV || b->type == NUM_RV) return MakeNumeric(AsDouble(a, false) / AsDouble(b, false));
  if (a->type == I64_RV || b->type == I64_RV) return MakeInteger64(WrapDiv64(Widen(a, false), Widen(b, false)));
  // WrapDiv is used because the C++ quotient of -2147483648 and -1 does not fit in 32 bits.
  return IntegerResult(WrapDiv(IntegerOf(a), IntegerOf(b)));
}

RV PowerNode(Operand* left, Operand* right) {
  Pair p = EvalBoth(left, right);
  // Only integers and numerics are accepted; integer64 and undefined operands are errors here.
  auto ok = [](RV v) { return v->type == NUM_RV || v->type == REF_RV; };
  if (!ok(p.left) || !ok(p.right))
    ExecError("%s line %d, Invalid type for **, %d", left->file, left->line, p.left->type);
  double x = ToDouble(p.left), y = ToDouble(p.right);
  // Any negative exponent gives 0.0 without calling pow. The result is numeric even for two
  // integers, so 2 ** 3 is 8.0.
  return MakeNumeric(y < 0 ? 0.0 : std::pow(x, y));
}

RV ConcatNode(Operand* left, Operand* right) {
  Pair p = EvalBoth(left, right);
  RV a = p.left, b = p.right;
  int32_t at = a->type, bt = b->type;
  bool leftOk = at == STRING_RV || at == REF_RV || at == I64_RV || at == TUPLE_RV || at == BYTE_RV;
  // Undefined on the right adds nothing, and the left value comes back with its type unchanged, so
  // an integer stays an integer. Undefined on the left reaches the error at the end.
  if (leftOk && bt == UNDEF_RV) return Owned(a);
  if (at == STRING_RV && bt == STRING_RV) return JoinStrings(a, b);
  // Two numbers join as text, so 1 . 2 gives the string 12. An integer64 on the right is accepted
  // only after a string.
  bool leftNumber = at == REF_RV || at == I64_RV;
  if ((at == STRING_RV && (bt == REF_RV || bt == I64_RV)) || (leftNumber && bt == STRING_RV) ||
      (leftNumber && bt == REF_RV)) {
    // The whole text is built outside the script heap before MakeStringN allocates, so a and b
    // need no protection.
    std::string text = (at == STRING_RV ? std::string(StringText(a)) : DecimalText(a)) +
                       (bt == STRING_RV ? std::string(StringText(b)) : DecimalText(b));
    return MakeStringN(text.data(), static_cast<int32_t>(text.size()));
  }
  if (at == TUPLE_RV && bt == TUPLE_RV) {
    Protect(a);
    Protect(b);
    // Room for both orders is set aside at once, since the final size is already known.
    RV result = Protect(MakeTupleWithRoom(TupleOrder(a) + TupleOrder(b)));
    for (ElementRef element : ElementsOf(a)) AppendPassed(result, element.Cell());
    for (ElementRef element : ElementsOf(b)) AppendPassed(result, element.Cell());
    return Unprotect3(result);
  }
  if (at == BYTE_RV && bt == BYTE_RV) {
    // The bytes are taken by length, so zero bytes are kept, and they are copied out before
    // MakeByte allocates.
    std::string bytes(reinterpret_cast<const char*>(AsByte(a)->data), static_cast<size_t>(AsByte(a)->length));
    bytes.append(reinterpret_cast<const char*>(AsByte(b)->data), static_cast<size_t>(AsByte(b)->length));
    return MakeByte(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  ExecError("%s line %d, . requires string | ref | byte | tuple operands (%s, %s)", left->file, left->line,
            TypeName(at), TypeName(bt));
}

RV CrossNode(Operand* left, Operand* right) {
  Pair p = EvalBoth(left, right);
  if (p.left->type != TUPLE_RV || p.right->type != TUPLE_RV)
    ExecError("%s line %d, Invalid type for \xD7", left->file, left->line);
  if (AsTuple(p.left)->order != 3 || AsTuple(p.right)->order != 3)
    ExecError("%s line %d, non-conforming vectors for \xD7", left->file, left->line);
  // All six components are copied to plain doubles first, so the operands are no longer needed
  // once the result tuple is being allocated and only the result is protected.
  double a[3], b[3];
  for (int32_t i = 0; i < 3; i++) {
    a[i] = ToDouble(ItemValue(p.left, i));
    b[i] = ToDouble(ItemValue(p.right, i));
  }
  RV result = Protect(MakeTuple());
  // For (1, 0, 0) and (0, 1, 0) the first two components are 0 and the third is 1 * 1 - 0 * 0 = 1,
  // giving (0.0, 0.0, 1.0).
  AppendValue(result, MakeNumeric(ProductComponent(a[1], b[2], a[2], b[1])));
  AppendValue(result, MakeNumeric(ProductComponent(a[2], b[0], a[0], b[2])));
  AppendValue(result, MakeNumeric(ProductComponent(a[0], b[1], a[1], b[0])));
  return Unprotect1(result);
}

RV DotNode(Operand* left, Operand* right) {
  Pair p = EvalBoth(left, right);
  if (p.left->type != TUPLE_RV || p.right->type != TUPLE_RV)
    ExecError("%s line %d, Invalid vector for .", left->file, left->line);
  if (AsTuple(p.left)->order != AsTuple(p.right)->order)
    ExecError("%s line %d, non-conforming vectors for .", left->file, left->line);
  // The result is numeric for every element type: (1, 2, 3) with (4, 5, 6) gives 4 + 10 + 18 =
  // 32.0, and two empty tuples give 0.0.
  double sum = 0.0;
  for (int32_t i = 0; i < TupleOrder(p.left); i++) sum += ToDouble(ElementValue(p.left, i)) * ToDouble(ElementValue(p.right, i));
  return MakeNumeric(sum);
}

RV AddAssignNode(Operand* target, Operand* source) {
  // A tuple of targets is refused before either side is evaluated, so the failed statement has no
  // side effects.
  if (target->kind == OperandSubExpression && target->node->function == TupleNode)
    ExecError("%s line %d, Can not perform multiple assignment for +=", target->file, target->line);
  // The flag covers the evaluation of the target alone. It must be cleared before the source is
  // evaluated, or the source's own reads would run with it set.
  AssignmentTarget = true;
  Lv lv = EvalLValue(target);
  Protect(lv);
  AssignmentTarget = false;
  RV b = EvalOperand(source);
  // The old value is read after the source has been evaluated. If the source itself sets the
  // variable from 1 to 10 and then yields 5, the result is 15, not 6.
  RV a = lv->held;
  // Unlike +, += does not treat undefined as neutral: the target must already hold a scalar.
  if (!IsScalar(a->type))
    ExecError("%s line %d, Invalid lhs type for +=, %s", target->file, target->line, TypeName(a->type));
  if (!IsScalar(b->type))
    ExecError("%s line %d, Invalid rhs type for +=, %s", source->file, source->line, TypeName(b->type));
  // b is held by nothing else while AddScalars allocates the sum; a is still held by lv, which is
  // itself protected.
  Protect(b);
  lv->held = AddScalars(a, b, true);
  Pop();
  Pop();
  return UnitValue;
}

// As with AddNode, these six addresses are lookup keys, here for both kOperatorRuns and
// kRelationTruths.
RV LessNode(Operand* l, Operand* r) { return Comparison<Less>(l, r); }
RV GreaterNode(Operand* l, Operand* r) { return Comparison<Greater>(l, r); }
RV LessEqualNode(Operand* l, Operand* r) { return Comparison<LessOrEqual>(l, r); }
RV GreaterEqualNode(Operand* l, Operand* r) { return Comparison<GreaterOrEqual>(l, r); }
RV EqualNode(Operand* l, Operand* r) { return Comparison<Equal>(l, r); }
RV NotEqualNode(Operand* l, Operand* r) { return Comparison<NotEqual>(l, r); }

namespace {

// Ties an operator's general node function to its sixteen runs, one for each pairing of operand
// shapes.
struct OperatorRuns {
  NodeFunction node;
  ShapeTable<NodeFunction> runs;
};
// Operators without a row here, such as division and concatenation, have no faster run, and
// OperatorRun answers null for them. Every run must give the same result as the general function
// in its row.
constexpr OperatorRuns kOperatorRuns[] = {
    {AddNode, ArithmeticRuns<Plus>(ShapeIndices())},
    {SubtractNode, ArithmeticRuns<Minus>(ShapeIndices())},
    {MultiplyNode, ArithmeticRuns<Times>(ShapeIndices())},
    {LessNode, ComparisonRuns<Less>(ShapeIndices())},
    {GreaterNode, ComparisonRuns<Greater>(ShapeIndices())},
    {LessEqualNode, ComparisonRuns<LessOrEqual>(ShapeIndices())},
    {GreaterEqualNode, ComparisonRuns<GreaterOrEqual>(ShapeIndices())},
    {EqualNode, ComparisonRuns<Equal>(ShapeIndices())},
    {NotEqualNode, ComparisonRuns<NotEqual>(ShapeIndices())},
};

struct RelationTruths {
  NodeFunction node;
  ShapeTable<ComparisonTruth> truths;
};
// Holds relations only, because a truth function must answer a bool that stands for the node's
// whole value.
constexpr RelationTruths kRelationTruths[] = {
    {LessNode, ComparisonTruths<Less>(ShapeIndices())},
    {GreaterNode, ComparisonTruths<Greater>(ShapeIndices())},
    {LessEqualNode, ComparisonTruths<LessOrEqual>(ShapeIndices())},
    {GreaterEqualNode, ComparisonTruths<GreaterOrEqual>(ShapeIndices())},
    {EqualNode, ComparisonTruths<Equal>(ShapeIndices())},
    {NotEqualNode, ComparisonTruths<NotEqual>(ShapeIndices())},
};

// Must stay the inverse of LeftShape and RightShape. A variable compared with a number gives 0 * 4
// + 1 = 1.
int32_t ShapeIndex(Operand* left, Operand* right) {
  return static_cast<int32_t>(ShapeOf(left)) * kOperandShapes + static_cast<int32_t>(ShapeOf(right));
}

}  // namespace

NodeFunction OperatorRun(NodeFunction function, Operand* left, Operand* right) {
  // A linear search is enough because the run is chosen once, when the node is built, and not at
  // each evaluation.
  for (const OperatorRuns& entry : kOperatorRuns)
    if (entry.node == function) return entry.runs[ShapeIndex(left, right)];
  return nullptr;
}

ComparisonTruth ComparisonTruthOf(NodeFunction function, Operand* left, Operand* right) {
  for (const RelationTruths& entry : kRelationTruths)
    if (entry.node == function) return entry.truths[ShapeIndex(left, right)];
  return nullptr;
}

RV EvalCondition(Operand* condition) {
  Operand* primary = PrimaryOf(condition);
  if (primary->kind == OperandSubExpression) {
    ExprNode* node = primary->node;
    // A comparison node is answered straight from its truth function, with the same 1 or 0 that
    // Comparison would return; nodes without one go through EvalOperand.
    if (node->truth) return TruthValue(node->truth(node->operand1, node->operand2));
  }
  return EvalOperand(condition);
}

RV UnsignedLessNode(Operand* l, Operand* r) { return UnsignedCompare(l, r, [](uint32_t a, uint32_t b) { return a < b; }); }
RV UnsignedGreaterNode(Operand* l, Operand* r) { return UnsignedCompare(l, r, [](uint32_t a, uint32_t b) { return a > b; }); }
RV UnsignedLessEqualNode(Operand* l, Operand* r) { return UnsignedCompare(l, r, [](uint32_t a, uint32_t b) { return a <= b; }); }
RV UnsignedGreaterEqualNode(Operand* l, Operand* r) { return UnsignedCompare(l, r, [](uint32_t a, uint32_t b) { return a >= b; }); }

RV AndNode(Operand* left, Operand* right) {
  // EvalOperand is used instead of ReadOperand because an operand itself may be the result, and a
  // literal's compile-time record must not be returned.
  RV a = EvalOperand(left);
  if (a->type == UNDEF_RV) return IntegerResult(0);
  if (a->type != REF_RV) TypeCodeError("&", a, left);
  // Zero or undefined on the left settles the answer and the right operand is never evaluated.
  // Otherwise the right integer is returned as it stands, so 2 & 5 gives 5, not 1.
  if (IntegerOf(a) == 0) return a;
  RV b = EvalOperand(right);
  if (b->type == REF_RV) return b;
  if (b->type == UNDEF_RV) return IntegerResult(0);
  TypeCodeError("&", b, right);
}

RV OrNode(Operand* left, Operand* right) {
  RV a = EvalOperand(left);
  // With undefined on the left the right value is returned unchecked, whatever its type, whereas
  // after a 0 on the left it must be an integer or undefined.
  if (a->type == UNDEF_RV) return EvalOperand(right);
  if (a->type != REF_RV) TypeCodeError("or", a, left);
  if (IntegerOf(a) != 0) return a;
  RV b = EvalOperand(right);
  if (b->type == REF_RV) return b;
  if (b->type == UNDEF_RV) return IntegerResult(0);
  ExecError("%s line %d, Invalid type for \"or\", %s", right->file, right->line, TypeName(b->type));
}

// In scripts the doubled signs are the bitwise operators and always evaluate both sides: 6 && 3 is
// 2 and 6 || 3 is 7.
RV BitAndNode(Operand* l, Operand* r) { return Bitwise(l, r, "&&", [](int64_t a, int64_t b) { return a & b; }); }
RV BitOrNode(Operand* l, Operand* r) { return Bitwise(l, r, "||", [](int64_t a, int64_t b) { return a | b; }); }

RV NotNode(Operand* value, Operand*) {
  RV v = EvalOperand(value);
  if (v->type == REF_RV) return TruthValue(IntegerOf(v) == 0);
  // Undefined counts as false, so its negation is 1.
  if (v->type == UNDEF_RV) return IntegerResult(1);
  TypeCodeError("not", v, value);
}

RV ComplementNode(Operand* value, Operand*) {
  RV v = EvalOperand(value);
  // Flips every bit, so 5 becomes -6. Undefined is an error here, unlike in NotNode.
  if (v->type == REF_RV) return IntegerResult(~IntegerOf(v));
  if (v->type == I64_RV) return MakeInteger64(~Integer64Of(v));
  TypeCodeError("~~", v, value);
}
