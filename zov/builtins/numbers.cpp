// Number builtins: text to number and back, conversions between the number types,
// rounding and tests, sums, unsigned comparison and the trigonometric functions.
// Integers are 32 bits and wrap; doubles become integers by truncation, out-of-range
// values giving the smallest integer of the width as the processor does.
#include "zov/builtins/numbers.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/base/arith.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

// Does not return, so callers test, fail and carry on without an else branch.
[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

// The format must hold exactly one %s, which receives the type name of the value; the file and
// line are put in front of it here.
[[noreturn]] void FailWithType(Operand* operand, const char* format, RV value) {
  std::string full = std::string("%s line %d, ") + format;
  ExecError(full.c_str(), operand->file, operand->line, TypeName(value->type));
}

RV Item(RV tuple, int32_t index) { return ItemValue(tuple, index); }
bool IsPair(RV v) { return v->type == TUPLE_RV && AsTuple(v)->order == 2; }

// Clamps where other conversions wrap: 3000000000 becomes 2147483647.
int32_t Saturate32(long long value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The text of a string argument, or null for undef; anything else is the message.
const char* TextOrUndef(Operand* operand, const char* message) {
  RV v = EvalOperand(operand);
  if (v->type == UNDEF_RV) return nullptr;
  if (v->type != STRING_RV) Fail(operand, message);
  return StringText(v);
}

// The decimal text of value in at least |width| characters: right-aligned (blank- or
// zero-filled after the sign), or left-aligned with blanks for a negative width.
std::string Padded(int32_t value, int32_t width, bool zeros) {
  std::string digits = std::to_string(value);
  // Widened before the sign is flipped, because the negative of INT32_MIN does not fit in 32 bits.
  int64_t wanted = width < 0 ? -static_cast<int64_t>(width) : width;
  // Text that is already wide enough is returned whole; digits are never cut off.
  if (static_cast<int64_t>(digits.size()) >= wanted) return digits;
  size_t pad = static_cast<size_t>(wanted) - digits.size();
  // A negative width wins over the zero fill, since zeros after the number would change its value.
  if (width < 0) return digits + std::string(pad, ' ');
  if (!zeros) return std::string(pad, ' ') + digits;
  // Zeros go between the sign and the digits: -42 in width 6 gives "-00042", while the blank fill
  // above gives "   -42".
  size_t sign = value < 0 ? 1 : 0;
  return digits.substr(0, sign) + std::string(pad, '0') + digits.substr(sign);
}

RV NewString(const std::string& text) { return MakeStringN(text.data(), static_cast<int32_t>(text.size())); }

// (value, width) of r2s and r2sz; an undef value counts as 0.
RV FormatPair(Operand* operand, RV v, const char* name, bool zeros) {
  if (!IsPair(v)) ExecError("%s line %d, %s requires tuple of order 2", operand->file, operand->line, name);
  RV value = Item(v, 0);
  RV width = Item(v, 1);
  if ((value->type != REF_RV && value->type != UNDEF_RV) || width->type != REF_RV)
    ExecError("%s line %d, %s expects tuple of format (ref, ref)", operand->file, operand->line, name);
  // The padding applies to the undef case as well, so (undef, 3) gives "000" with zeros and "  0"
  // without.
  return NewString(Padded(value->type == REF_RV ? IntegerOf(value) : 0, IntegerOf(width), zeros));
}

// Anything that is not a num is read as a ref, so callers must test with IsNumber first.
double NumberOf(RV v) { return v->type == NUM_RV ? NumericOf(v) : IntegerOf(v); }
bool IsNumber(RV v) { return v->type == NUM_RV || v->type == REF_RV; }

// Refs are widened to double and the answer is a num in every case. Angles are in radians, and an
// argument outside the function's domain, such as asin of 2, gives NaN and not an error.
RV Trigonometric(Operand* operand, const char* format, double (*function)(double)) {
  RV v = EvalOperand(operand);
  if (!IsNumber(v)) FailWithType(operand, format, v);
  return MakeNumeric(function(NumberOf(v)));
}

}  // namespace

RV S2rNode(Operand* operand, Operand*) {
  const char* text = TextOrUndef(operand, "s2r requires string");
  // Parsing skips leading blanks and stops at the first character that does not fit, so "12abc"
  // gives 12 and text without a number gives 0. Values too large for 32 bits are clamped.
  return MakeInteger(text == nullptr ? 0 : Saturate32(strtoll(text, nullptr, 10)));
}

// Collects the digits wherever they stand and ignores all other characters, so "1,234" gives 1234
// and "-5" gives 5. Too many digits wrap and do not clamp: "4294967295" gives -1.
RV U2rNode(Operand* operand, Operand*) {
  const char* text = TextOrUndef(operand, "u2r requires string");
  int32_t value = 0;
  for (; text != nullptr && *text != '\0'; text++)
    if (*text >= '0' && *text <= '9') value = WrapAdd(WrapMul(value, 10), *text - '0');
  return MakeInteger(value);
}

RV S2nNode(Operand* operand, Operand*) {
  const char* text = TextOrUndef(operand, "s2n requires string");
  // Reads the longest leading number, exponent included, so "1.5e3x" gives 1500; text without one
  // gives 0.
  return MakeNumeric(text == nullptr ? 0.0 : strtod(text, nullptr));
}

RV Hex2dNode(Operand* operand, Operand*) {
  const char* text = Argument<STRING_RV>(operand, "hex2d").data();
  // A leading 0x is accepted. The result is clamped as a signed number, so "FFFFFFFF" gives
  // 2147483647 and not -1.
  return MakeInteger(Saturate32(strtoll(text, nullptr, 16)));
}

RV R2sNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type == UNDEF_RV) return MakeString("");
  // A bare zero prints as nothing, but in the pair form it prints as a digit: (0, 3) gives "  0".
  if (v->type == REF_RV) return IntegerOf(v) == 0 ? MakeString("") : NewString(std::to_string(IntegerOf(v)));
  return FormatPair(operand, v, "r2s", false);
}

RV R2szNode(Operand* operand, Operand*) { return FormatPair(operand, EvalOperand(operand), "r2sz", true); }

RV N2rNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != NUM_RV) Fail(operand, "n2r requires num");
  double x = NumericOf(v);
  // The small push away from zero makes up for doubles that fall just short of a whole number:
  // 2.9999999 gives 3 and -2.9999999 gives -3, while 2.5 still gives 2.
  return MakeInteger(DoubleToInt32(x >= 0 ? x + 0.000001 : x - 0.000001));
}

RV R2nNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) Fail(operand, "r2n requires ref");
  return MakeNumeric(IntegerOf(v));
}

RV I32Node(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  switch (v->type) {
    // Plain truncation without the push that n2r adds, so 2.9999999 gives 2.
    case NUM_RV: return MakeInteger(DoubleToInt32(NumericOf(v)));
    case REF_RV: return MakeInteger(IntegerOf(v));
    // Keeps the low 32 bits, so 4294967297 gives 1.
    case I64_RV: return MakeInteger(static_cast<int32_t>(static_cast<uint32_t>(Integer64Of(v))));
    case UNDEF_RV: return MakeInteger(0);
    default: FailWithType(operand, "Invalid type for i32 %s", v);
  }
}

RV I64Node(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  switch (v->type) {
    case NUM_RV: return MakeInteger64(DoubleToInt64(NumericOf(v)));
    case REF_RV: return MakeInteger64(IntegerOf(v));
    case I64_RV: return MakeInteger64(Integer64Of(v));
    case UNDEF_RV: return MakeInteger64(0);
    default: FailWithType(operand, "Invalid type for i64, %s", v);
  }
}

RV AbsNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  // The smallest integer has no positive counterpart in 32 bits, so WrapNeg returns it unchanged
  // and the result is still negative.
  if (v->type == REF_RV) return MakeInteger(IntegerOf(v) < 0 ? WrapNeg(IntegerOf(v)) : IntegerOf(v));
  if (v->type == NUM_RV) return MakeNumeric(std::fabs(NumericOf(v)));
  FailWithType(operand, "abs requires num or ref not %s", v);
}

// Rounds halves away from zero by working on the absolute value and putting the sign back at the
// end. For (-2.125, 2) the scaled value is 212.5 + 0.5 = 213, which gives -2.13.
RV RoundNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (!IsPair(v)) Fail(operand, "round requires tuple of order 2");
  RV number = Item(v, 0);
  RV places = Item(v, 1);
  if (number->type != NUM_RV) Fail(operand, "round 1st element must be num");
  if (places->type != REF_RV) Fail(operand, "round 2nd element must be ref");
  if (IntegerOf(places) < 0) Fail(operand, "round 2nd element must be ref greater than or equal to 0");
  double x = NumericOf(number);
  double scale = std::pow(10.0, IntegerOf(places));
  double scaled = std::fabs(x) * scale + 0.5;
  // Beyond 2^63 a double has no fraction left at that scale (and NaN has none at all).
  if (!(scaled < 9223372036854775808.0)) return MakeNumeric(x);
  return MakeNumeric((x < 0 ? -1.0 : 1.0) * static_cast<double>(DoubleToInt64(scaled)) / scale);
}

// Tells whether a number is at least one unit in the given decimal place, whatever its sign. The
// places come first, the reverse of round.
RV SigNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (!IsPair(v)) Fail(operand, "sig requires 2-tuple");
  RV places = Item(v, 0);
  RV number = Item(v, 1);
  if (places->type != REF_RV || number->type != NUM_RV) Fail(operand, "sig expects tuple of format (ref, num)");
  if (IntegerOf(places) < 0) Fail(operand, "sig expects first argument to be >= 0");
  // Divided by ten once for each place: 2 places give about 0.01, so 0.004 answers 0 and 0.5
  // answers 1. With 0 places the limit stays 1.
  double least = 1.0;
  for (int32_t i = 0; i < IntegerOf(places); i++) least /= 10.0;
  return MakeInteger(std::fabs(NumericOf(number)) >= least ? 1 : 0);
}

// Adds in double, so a sum of refs does not wrap at 32 bits but comes back as a num. An empty
// tuple gives 0.0.
RV SumNode(Operand* operand, Operand*) {
  RV v = Argument<TUPLE_RV>(operand, "sum");
  double total = 0.0;
  for (ElementRef at : ElementsOf(v)) {
    RV element = at.Value();
    if (!IsNumber(element)) Fail(operand, "sum - non-numeric element");
    total += NumberOf(element);
  }
  return MakeNumeric(total);
}

RV UrefcmpNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (!IsPair(v)) Fail(operand, "uscmp requires tuple of order 2");
  if (Item(v, 0)->type != REF_RV || Item(v, 1)->type != REF_RV) Fail(operand, "uscmp expects tuple of format (ref, ref)");
  // The bits are compared as unsigned, so -1 counts as 4294967295 and (-1, 1) answers 1.
  uint32_t a = static_cast<uint32_t>(IntegerOf(Item(v, 0)));
  uint32_t b = static_cast<uint32_t>(IntegerOf(Item(v, 1)));
  return MakeInteger(a < b ? -1 : a > b ? 1 : 0);
}

// The lambdas here and below pick the double overload and convert to the plain function pointer
// that Trigonometric takes.
RV SinNode(Operand* operand, Operand*) { return Trigonometric(operand, "Invalid type for sin, %s", [](double a) { return std::sin(a); }); }
RV CosNode(Operand* operand, Operand*) { return Trigonometric(operand, "Invalid type for cos, %s", [](double a) { return std::cos(a); }); }
RV TanNode(Operand* operand, Operand*) { return Trigonometric(operand, "Invalid type for tan, %s", [](double a) { return std::tan(a); }); }
RV AtanNode(Operand* operand, Operand*) { return Trigonometric(operand, "Invalid type for atan, %s", [](double a) { return std::atan(a); }); }
RV AsinNode(Operand* operand, Operand*) { return Trigonometric(operand, "Invalid type for asin, %s", [](double a) { return std::asin(a); }); }
RV AcosNode(Operand* operand, Operand*) { return Trigonometric(operand, "Invalid type for acos, %s", [](double a) { return std::acos(a); }); }

RV Atan2Node(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (!IsPair(v)) Fail(operand, "atan2 requires a tuple of order 2");
  // The vertical part comes first, as in the C function. Both signs choose the quadrant, so (1,
  // -1) gives about 2.356, where atan of the quotient would give -0.785.
  RV y = Item(v, 0);
  RV x = Item(v, 1);
  if (!IsNumber(y) || !IsNumber(x))
    ExecError("%s line %d, Invalid type(s) for atan2, %s, %s", operand->file, operand->line, TypeName(y->type),
              TypeName(x->type));
  return MakeNumeric(std::atan2(NumberOf(y), NumberOf(x)));
}
