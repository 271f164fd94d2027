// Tuple builtins. Results that share cells hold the argument's own Lvs, so assigning to an
// element through either tuple changes both; copy makes new Lvs for the same values.
#include "zov/builtins/tuples.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

// The largest array whose block size still fits the heap's 32-bit sizes.
constexpr int32_t kLargestArray = (INT32_MAX - 64) / static_cast<int32_t>(sizeof(Lv));

// Never returns, so the code after a failed check can assume that the check passed, and OrderNode
// can end on a call to it without a return value.
[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

RV Element(RV tuple, int32_t index) { return ElementValue(tuple, index); }

// Element equality of member, union and join: same type, and numerics closer than 0.0001,
// equal integers, equal texts, or the very same tuple.
bool ElementsEqual(RV a, RV b) {
  if (a->type != b->type) return false;
  switch (a->type) {
    // The scaled difference is cut toward zero: 1.00005 against 1.0 gives about 0.5, cut to 0, so
    // equal; 1.0002 gives about 2, so different. Closeness does not chain: 0 matches 0.00006 and
    // that matches 0.00012, yet 0 and 0.00012 differ, so union and join can depend on element
    // order.
    case NUM_RV: return std::trunc((NumericOf(a) - NumericOf(b)) * 10000.0) == 0.0;
    case REF_RV: return IntegerOf(a) == IntegerOf(b);
    case STRING_RV: return strcmp(StringText(a), StringText(b)) == 0;
    case TUPLE_RV: return a == b;
    // Values of other types equal nothing, not even themselves: union keeps every one of them and
    // join drops every one.
    default: return false;
  }
}

bool HoldsEqual(RV tuple, RV value) {
  for (ElementRef element : ElementsOf(tuple))
    if (ElementsEqual(element.Value(), value)) return true;
  return false;
}

// Lists the same four types that ElementsEqual can match; a type added to one belongs in the other
// too.
bool IsMemberKey(int32_t type) {
  return type == NUM_RV || type == REF_RV || type == STRING_RV || type == TUPLE_RV;
}

}  // namespace

RV OrderNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type == TUPLE_RV) return MakeInteger(AsTuple(value)->order);
  if (value->type == LAMBDA_RV) {
    // A lambda without a name list has order 0.
    NameList* names = AsLambda(value)->names;
    return MakeInteger(names ? names->count : 0);
  }
  Fail(operand, "order requires tuple or lambda");
}

RV NullNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  // An undefined value counts as null; any other non-tuple is an error.
  if (value->type == UNDEF_RV) return MakeInteger(1);
  if (value->type != TUPLE_RV) Fail(operand, "null requires tuple");
  return MakeInteger(AsTuple(value)->order == 0 ? 1 : 0);
}

RV CopyNode(Operand* operand, Operand*) {
  RV source = Protect(EvalOperand(operand));
  if (source->type != TUPLE_RV) Fail(operand, "copy requires tuple");
  RV copy = Protect(MakeTupleWithRoom(TupleOrder(source)));
  // Appending the value rather than the element's cell is what keeps later assignments to the copy
  // out of the source.
  for (ElementRef element : ElementsOf(source)) AppendValue(copy, element.Value());
  return Unprotect2(copy);
}

RV ReverseNode(Operand* operand, Operand*) {
  RV source = Protect(Argument<TUPLE_RV>(operand, "reverse"));
  RV reversed = Protect(MakeTupleWithRoom(TupleOrder(source)));
  // The decrement happens inside the test, so order 3 visits 2, 1, 0 and an empty tuple visits
  // nothing.
  for (int32_t i = TupleOrder(source); i-- > 0;) AppendPassed(reversed, ElementRef(source, i).Cell());
  return Unprotect2(reversed);
}

// Picks one zero-based column from each row: ((1, 2), (3, 4)) with column 1 gives (2, 4).
RV ColNode(Operand* operand, Operand*) {
  auto [argument, rows, column] = Arguments<TUPLE_RV, REF_RV>(operand, "col");
  Protect(argument);
  RV result = Protect(MakeTuple());
  for (ElementRef element : ElementsOf(rows)) {
    RV row = element.Value();
    if (row->type != TUPLE_RV) Fail(operand, "col - non-tuple element");
    // Checked row by row, so rows may differ in length if each reaches the column; with no rows,
    // even a negative column passes and the result is empty.
    if (column < 0 || column >= AsTuple(row)->order) Fail(operand, "col - element too small");
    AugTuple(result, TupleItem(row, column));
  }
  return Unprotect2(result);
}

RV RemoveNode(Operand* operand, Operand*) {
  RV argument = EvalOperand(operand);
  if (argument->type != TUPLE_RV || AsTuple(argument)->order != 2) Fail(operand, "remove requires tuple of order 2");
  RV target = Element(argument, 0);
  RV index = Element(argument, 1);
  if (target->type != TUPLE_RV || index->type != REF_RV) Fail(operand, "remove requires tuple of (tuple, ref)");
  int32_t at = IntegerOf(index);
  if (at < 0) Fail(operand, "remove requires ref >= 0");
  // The index is zero-based, so an empty target refuses every index.
  if (at >= TupleOrder(target)) Fail(operand, "remove requires ref < order(tuple)");
  return RemoveElement(target, at);
}

// Answers the one-based position of the first match, 0 for none: 5 in (3, 5, 5) gives 2. Remove
// counts from zero, so it needs this result less one.
RV MemberNode(Operand* operand, Operand*) {
  RV argument = EvalOperand(operand);
  // The order test must come first, as the element reads after it rely on there being two.
  if (argument->type != TUPLE_RV || AsTuple(argument)->order != 2 || !IsMemberKey(Element(argument, 0)->type) ||
      Element(argument, 1)->type != TUPLE_RV)
    Fail(operand, "member expects arguments of the form ((string|ref|num|tuple), tuple)");
  RV wanted = Element(argument, 0);
  for (ElementRef element : ElementsOf(Element(argument, 1)))
    if (ElementsEqual(wanted, element.Value())) return MakeInteger(element.Index() + 1);
  return MakeInteger(0);
}

RV MemberPrefixNode(Operand* operand, Operand*) {
  RV argument = EvalOperand(operand);
  if (argument->type != TUPLE_RV) Fail(operand, "memberprefix requires tuple rv");
  if (AsTuple(argument)->order != 2 || Element(argument, 0)->type != STRING_RV ||
      Element(argument, 1)->type != TUPLE_RV)
    Fail(operand, "memberprefix expects tuple of format (string, tuple)");
  RV prefix = Element(argument, 0);
  int32_t prefixLength = StringLength(prefix);
  for (ElementRef element : ElementsOf(Element(argument, 1))) {
    RV text = element.Value();
    // The length test keeps memcmp inside the text. Non-strings are passed over but still count in
    // the position: "ab" in (7, "abc") gives 2. An empty prefix matches the first string.
    if (text->type == STRING_RV && StringLength(text) >= prefixLength &&
        memcmp(StringText(text), StringText(prefix), static_cast<size_t>(prefixLength)) == 0)
      return MakeInteger(element.Index() + 1);
  }
  return MakeInteger(0);
}

RV UnionNode(Operand* operand, Operand*) {
  auto [argument, first, second] = Arguments<TUPLE_RV, TUPLE_RV>(operand, "union");
  Protect(argument);
  RV result = Protect(MakeTuple());
  for (ElementRef element : ElementsOf(first)) AugTuple(result, element.Cell());
  // Checking against the growing result also drops repeats within the second tuple, while those of
  // the first stay: (1, 1) and (2, 2, 1) give (1, 1, 2).
  for (ElementRef element : ElementsOf(second))
    if (!HoldsEqual(result, element.Value())) AugTuple(result, element.Cell());
  return Unprotect2(result);
}

// Keeps the first tuple's order and cells, each equal value once: (1, 1, 2, 3) and (3, 1) give (1,
// 3).
RV JoinNode(Operand* operand, Operand*) {
  auto [argument, first, other] = Arguments<TUPLE_RV, TUPLE_RV>(operand, "join");
  Protect(argument);
  RV result = Protect(MakeTuple());
  for (ElementRef element : ElementsOf(first))
    if (HoldsEqual(other, element.Value()) && !HoldsEqual(result, element.Value())) AugTuple(result, element.Cell());
  return Unprotect2(result);
}

RV T2aNode(Operand* operand, Operand*) {
  RV source = Protect(Argument<TUPLE_RV>(operand, "t2a"));
  RV array = Protect(MakeArray(TupleOrder(source)));
  for (ElementRef element : ElementsOf(source)) {
    Lv cell = element.Cell();
    // The slot takes the tuple's own cell, so an assignment through the array or the tuple shows
    // in both.
    ArraySlots(AsArray(array))[element.Index()] = cell;
  }
  return Unprotect2(array);
}

RV ArrayNode(Operand* operand, Operand*) {
  int32_t count = Argument<REF_RV>(operand, "array");
  // The bound must be tested before MakeArray, whose block size could otherwise overflow; a count
  // of 0 is allowed.
  if (count < 0 || count > kLargestArray)
    ExecError("%s line %d, array count %d out of range", operand->file, operand->line, count);
  return MakeArray(count);
}
