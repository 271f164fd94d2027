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

[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

RV Element(RV tuple, int32_t index) { return TupleItem(tuple, index)->held; }

// Element equality of member, union and join: same type, and numerics closer than 0.0001,
// equal integers, equal texts, or the very same tuple.
bool ElementsEqual(RV a, RV b) {
  if (a->type != b->type) return false;
  switch (a->type) {
    case NUM_RV: return std::trunc((NumericOf(a) - NumericOf(b)) * 10000.0) == 0.0;
    case REF_RV: return IntegerOf(a) == IntegerOf(b);
    case STRING_RV: return strcmp(StringText(a), StringText(b)) == 0;
    case TUPLE_RV: return a == b;
    default: return false;
  }
}

bool HoldsEqual(RV tuple, RV value) {
  for (Cell* cell = AsTuple(tuple)->first; cell; cell = cell->next)
    if (ElementsEqual(cell->lv->held, value)) return true;
  return false;
}

bool IsMemberKey(int32_t type) {
  return type == NUM_RV || type == REF_RV || type == STRING_RV || type == TUPLE_RV;
}

}  // namespace

RV OrderNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type == TUPLE_RV) return MakeInteger(AsTuple(value)->order);
  if (value->type == LAMBDA_RV) {
    NameList* names = AsLambda(value)->names;
    return MakeInteger(names ? names->count : 0);
  }
  Fail(operand, "order requires tuple or lambda");
}

RV NullNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type == UNDEF_RV) return MakeInteger(1);
  if (value->type != TUPLE_RV) Fail(operand, "null requires tuple");
  return MakeInteger(AsTuple(value)->order == 0 ? 1 : 0);
}

RV CopyNode(Operand* operand, Operand*) {
  RV source = Protect(EvalOperand(operand));
  if (source->type != TUPLE_RV) Fail(operand, "copy requires tuple");
  RV copy = Protect(MakeTuple());
  for (Cell* cell = AsTuple(source)->first; cell; cell = cell->next) AppendValue(copy, cell->lv->held);
  return Unprotect2(copy);
}

RV ReverseNode(Operand* operand, Operand*) {
  RV source = Protect(Argument<TUPLE_RV>(operand, "reverse"));
  std::vector<Lv> cells;
  for (Cell* cell = AsTuple(source)->first; cell; cell = cell->next) cells.push_back(cell->lv);
  RV reversed = Protect(MakeTuple());
  for (auto lv = cells.rbegin(); lv != cells.rend(); ++lv) AugTuple(reversed, *lv);
  return Unprotect2(reversed);
}

RV ColNode(Operand* operand, Operand*) {
  auto [argument, rows, column] = Arguments<TUPLE_RV, REF_RV>(operand, "col");
  Protect(argument);
  RV result = Protect(MakeTuple());
  for (Cell* cell = AsTuple(rows)->first; cell; cell = cell->next) {
    RV row = cell->lv->held;
    if (row->type != TUPLE_RV) Fail(operand, "col - non-tuple element");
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
  TupleValue* tuple = AsTuple(target);
  int32_t at = IntegerOf(index);
  if (at < 0) Fail(operand, "remove requires ref >= 0");
  if (at >= tuple->order) Fail(operand, "remove requires ref < order(tuple)");
  Cell* removed;
  if (at == 0) {
    removed = tuple->first;
    tuple->first = removed->next;
    if (tuple->last == removed) tuple->last = nullptr;
  } else {
    Cell* before = tuple->first;
    for (int32_t i = 1; i < at; i++) before = before->next;
    removed = before->next;
    before->next = removed->next;
    if (tuple->last == removed) tuple->last = before;
  }
  tuple->order--;
  tuple->cursor = nullptr;
  tuple->cursorIndex = 0;
  return removed->lv->held;
}

RV MemberNode(Operand* operand, Operand*) {
  RV argument = EvalOperand(operand);
  if (argument->type != TUPLE_RV || AsTuple(argument)->order != 2 || !IsMemberKey(Element(argument, 0)->type) ||
      Element(argument, 1)->type != TUPLE_RV)
    Fail(operand, "member expects arguments of the form ((string|ref|num|tuple), tuple)");
  RV wanted = Element(argument, 0);
  int32_t position = 1;
  for (Cell* cell = AsTuple(Element(argument, 1))->first; cell; cell = cell->next, position++)
    if (ElementsEqual(wanted, cell->lv->held)) return MakeInteger(position);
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
  int32_t position = 1;
  for (Cell* cell = AsTuple(Element(argument, 1))->first; cell; cell = cell->next, position++) {
    RV element = cell->lv->held;
    if (element->type == STRING_RV && StringLength(element) >= prefixLength &&
        memcmp(StringText(element), StringText(prefix), static_cast<size_t>(prefixLength)) == 0)
      return MakeInteger(position);
  }
  return MakeInteger(0);
}

RV UnionNode(Operand* operand, Operand*) {
  auto [argument, first, second] = Arguments<TUPLE_RV, TUPLE_RV>(operand, "union");
  Protect(argument);
  RV result = Protect(MakeTuple());
  for (Cell* cell = AsTuple(first)->first; cell; cell = cell->next) AugTuple(result, cell->lv);
  for (Cell* cell = AsTuple(second)->first; cell; cell = cell->next)
    if (!HoldsEqual(result, cell->lv->held)) AugTuple(result, cell->lv);
  return Unprotect2(result);
}

RV JoinNode(Operand* operand, Operand*) {
  auto [argument, first, other] = Arguments<TUPLE_RV, TUPLE_RV>(operand, "join");
  Protect(argument);
  RV result = Protect(MakeTuple());
  for (Cell* cell = AsTuple(first)->first; cell; cell = cell->next)
    if (HoldsEqual(other, cell->lv->held) && !HoldsEqual(result, cell->lv->held)) AugTuple(result, cell->lv);
  return Unprotect2(result);
}

RV T2aNode(Operand* operand, Operand*) {
  RV source = Protect(Argument<TUPLE_RV>(operand, "t2a"));
  RV array = MakeArray(AsTuple(source)->order);
  Lv* slots = ArraySlots(AsArray(array));
  int32_t i = 0;
  for (Cell* cell = AsTuple(source)->first; cell; cell = cell->next) slots[i++] = cell->lv;
  Pop();
  return array;
}

RV ArrayNode(Operand* operand, Operand*) {
  int32_t count = Argument<REF_RV>(operand, "array");
  if (count < 0 || count > kLargestArray)
    ExecError("%s line %d, array count %d out of range", operand->file, operand->line, count);
  return MakeArray(count);
}
