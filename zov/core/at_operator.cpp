// The @ operator: table @ key reads a flat tuple of alternating keys and values as a
// dictionary. Only elements at key positions (0, 2, 4, ...) are compared. Reading a
// missing key gives undef; as the target of an assignment it adds the pair.
#include <cstring>

#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

bool KeyMatches(RV element, RV key) {
  if (element->type != key->type) return false;
  if (key->type == REF_RV) return IntegerOf(element) == IntegerOf(key);
  return strcmp(StringText(element), StringText(key)) == 0;
}

Lv LastCell(RV tuple) { return TupleItem(tuple, TupleOrder(tuple) - 1); }

}  // namespace

RV AtOperator(Operand* application, Operand* keyOperand) {
  // Taken before the operands run: evaluating them may run assignments of their own.
  bool assigning = AssignmentTarget;
  RV table = Protect(EvalOperand(application));
  if (table->type == UNDEF_RV) {
    Pop();
    return MakeUndef();
  }
  if (table->type != TUPLE_RV)
    ExecError("%s @ line %d, @ operator, Invalid type \"%s\" on lhs", application->file, application->line,
              TypeName(table->type));
  RV key = Protect(EvalOperand(keyOperand));
  if (key->type != REF_RV && key->type != STRING_RV)
    ExecError("%s line %d, @ operator, Invalid type \"%s\" on rhs", keyOperand->file, keyOperand->line,
              TypeName(key->type));
  for (int32_t at = 0; at < TupleOrder(table); at += 2) {
    if (!KeyMatches(ElementValue(table, at), key)) continue;
    Pop();
    if (at + 1 < TupleOrder(table)) {
      Pop();
      return TupleItem(table, at + 1);
    }
    AppendValue(table, MakeUndef());
    Pop();
    return LastCell(table);
  }
  if (!assigning) {
    Pop();
    Pop();
    return MakeUndef();
  }
  AppendValue(table, key);
  Pop();
  AppendValue(table, MakeUndef());
  Pop();
  return LastCell(table);
}
