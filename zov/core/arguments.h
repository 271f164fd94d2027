// The contract every builtin follows to take its argument: evaluate the operand, check the
// type of the value (or of each element of a tuple of fixed order) and read out what the
// builtin works with. The type codes are template arguments, so the compiler fixes what
// each one gives:
//   double pixels = Argument<NUM_RV>(operand, "scale");
//   auto [arguments, file, offset, count] = Arguments<FILE_RV, REF_RV, REF_RV>(operand, "bin");
// A value read out of a heap value (a string's text, a tuple) lives as long as the argument:
// protect the argument before anything that may collect runs while it is still read.
#pragma once
#include <cstdint>
#include <string_view>
#include <tuple>

#include "zov/core/eval.h"
#include "zov/core/value.h"

constexpr bool IsByteType(int32_t type) { return (type >= BYTE_RV && type <= BMP_RV) || type == SHAREDMEMORY_RV; }

// What a builtin works with for a value of type Type: a number, integer or 64-bit integer
// as itself; a string as its bytes (NUL bytes included, a NUL after the last); a file as
// its stream (null once closed); bytes, images and shared memory as the ByteValue; any
// other type (tuples, lambdas, dates, ...) as the value itself.
template <ValueType Type>
auto Unpack(RV value) {
  if constexpr (Type == NUM_RV) return NumericOf(value);
  else if constexpr (Type == REF_RV) return IntegerOf(value);
  else if constexpr (Type == I64_RV) return Integer64Of(value);
  else if constexpr (Type == STRING_RV) return std::string_view(StringText(value), static_cast<size_t>(StringLength(value)));
  else if constexpr (Type == FILE_RV) return static_cast<FileValue*>(value)->stream;
  else if constexpr (IsByteType(Type)) return AsByte(value);
  else return value;
}

// "<file> line <n>, Invalid type for <name>, <type of value>"
[[noreturn]] void ArgumentTypeError(Operand* operand, const char* name, RV value);
// "<file> line <n>, <name> requires a <count>-tuple"
[[noreturn]] void ArgumentOrderError(Operand* operand, const char* name, int32_t count);
// "<file> line <n>, Invalid type for <name>, <type of element> as <1st, 2nd, ...> operand"
[[noreturn]] void ElementTypeError(Operand* operand, const char* name, RV element, int32_t index);

// The operand's value, which must be of type Type (the run ends otherwise).
template <ValueType Type>
RV ArgumentValue(Operand* operand, const char* name) {
  RV value = EvalOperand(operand);
  if (value->type != Type) ArgumentTypeError(operand, name, value);
  return value;
}

// What the builtin works with for the operand's value, which must be of type Type.
template <ValueType Type>
auto Argument(Operand* operand, const char* name) {
  return Unpack<Type>(ArgumentValue<Type>(operand, name));
}

// The operand's value, which must be a tuple of one element per type, each of its type:
// the tuple, then what the builtin works with for each element in turn.
template <ValueType... Types>
std::tuple<RV, decltype(Unpack<Types>(nullptr))...> Arguments(Operand* operand, const char* name) {
  constexpr int32_t kCount = sizeof...(Types);
  RV value = EvalOperand(operand);
  if (value->type != TUPLE_RV || AsTuple(value)->order != kCount) ArgumentOrderError(operand, name, kCount);
  int32_t index = 0;
  auto next = [&]<ValueType Type>() {
    RV element = ElementValue(value, index);
    if (element->type != Type) ElementTypeError(operand, name, element, index);
    index++;
    return Unpack<Type>(element);
  };
  // A braced list runs its elements in order, so the elements are checked first to last.
  return {value, next.template operator()<Types>()...};
}
