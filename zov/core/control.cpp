// Conditionals, loops, foreach and str, the cell and debug operators, and the
// pattern split.
#include "zov/core/control.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "common/failure.h"
#include "platform/base/arith.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/printer.h"
#include "zov/core/symbols.h"

namespace {

constexpr uint32_t kBoxOkCancel = 1;
// The answer on which DebugNode ends the process.
constexpr int32_t kBoxAnswerCancel = 2;

// Integer non-zero: true; integer 0 or undef: false; anything else: not a truth value.
enum class Truth { kTrue, kFalse, kInvalid };

// A NUM_RV or I64_RV is invalid even when it is zero. The callers raise the error, so each can
// name its own statement.
Truth TruthOf(RV v) {
  if (v->type == REF_RV) return IntegerOf(v) != 0 ? Truth::kTrue : Truth::kFalse;
  if (v->type == UNDEF_RV) return Truth::kFalse;
  return Truth::kInvalid;
}

// Passes of a loop body: a res value ends the loop; anything else is printed.
RV RunPass(Operand* body) {
  RV value = EvalOperand(body);
  // A non-null answer tells the loop to stop and becomes its result; null means go on.
  if (value->type == RES_RV) return value;
  PrintValue(value);
  return nullptr;
}

// The message formats in which foreach and str differ. The first two take file, line and a type
// name, the third only file and line, so a new text must keep those placeholders.
struct IterationTexts {
  const char* notTuple;
  const char* valueNotTuple;
  const char* nonConforming;
};

// Binds the names of one pass to an element: one name shares the element's cell, several
// names share the cells of the element's tuple.
void BindPass(NameList* names, Lv element, RV collection, Operand* place, const IterationTexts& texts) {
  if (names->count == 1) {
    // The cell itself is bound, not a copy of its value, so a change made through the name reaches
    // the collection.
    BindNames(names->first->symbol, element);
    return;
  }
  RV value = element->held;
  if (value->type != TUPLE_RV) ExecError(texts.valueNotTuple, place->file, place->line, TypeName(collection->type));
  // The counts must match exactly: two names over a 3-tuple stop the run.
  if (AsTuple(value)->order != names->count) ExecError(texts.nonConforming, place->file, place->line);
  int32_t index = 0;
  for (NameNode* name = names->first; name; name = name->next) BindNames(name->symbol, TupleItem(value, index++));
}

// Runs body once per element of the iteration's collection; each pass's value goes to pass.
template <typename PassFunction>
void Iterate(Operand* iteration, Operand* body, const IterationTexts& texts, PassFunction pass) {
  Declaration* declaration = iteration->declaration;
  Operand* place = declaration->expression;
  // The counter "_i": one integer changed in place each pass.
  auto* counter = static_cast<IntegerValue*>(Protect(MakeInteger(0)));
  SaveEnvironment();
  // Bound before the collection is evaluated, so that expression already sees this loop's counter,
  // at 0, and not an enclosing loop's.
  BindNames(FindSymbol("_i", true), MakeLv(counter));
  RV collection = EvalOperand(place);
  if (collection->type != TUPLE_RV) ExecError(texts.notTuple, place->file, place->line, TypeName(collection->type));
  // The collection may be a fresh value that nothing else holds, and the body can allocate.
  Protect(collection);
  for (SteadyWalk walk(collection); walk.More(); walk.Next()) {
    // Each pass gets its own environment inside the one that holds "_i". The outer binding and the
    // capture figure are taken before the names are bound, because ReleaseBindings needs both to
    // mark out what this pass added.
    Binding* outer = SaveEnvironment();
    uint64_t captures = EnvironmentCaptures;
    BindPass(declaration->names, walk.Current().Cell(), collection, place, texts);
    // Read before RestoreEnvironment, which moves CurrentEnvironment back past this pass's names.
    Binding* bound = CurrentEnvironment;
    pass(EvalOperand(body));
    RestoreEnvironment();
    ReleaseBindings(bound, outer, captures);
    counter->integer = WrapAdd(counter->integer, 1);
  }
  // Undone in reverse order: the collection, the environment with "_i", then the counter.
  Pop();
  RestoreEnvironment();
  Pop();
}

// The loop of for ... to ... [by ...] in: the variable runs on its own cell.
RV RunFor(Operand* declarationOperand, Operand* limitOperand, Operand* stepOperand, Operand* body) {
  Declaration* declaration = declarationOperand->declaration;
  SaveEnvironment();
  // The variable is bound first, so the limit and step expressions can refer to it. Both are
  // evaluated once, before the first pass.
  BindDeclaration(declaration, false);
  RV limit = Protect(EvalOperand(limitOperand));
  RV step = stepOperand ? EvalOperand(stepOperand) : nullptr;
  // Without a step the limit is protected a second time, so the two Pops at the end fit both
  // forms.
  Protect(step ? step : limit);
  for (RV checked : {limit, step}) {
    if (!checked || checked->type == NUM_RV || checked->type == REF_RV) continue;
    // The two forms word the error differently: with a step it gives the type's name, without one
    // its number.
    if (stepOperand)
      ExecError("%s line %d, Invalid type for the \"for\" statement, %s", limitOperand->file, limitOperand->line,
                TypeName(checked->type));
    ExecError("%s line %d, Invalid type for the for statement, %d", limitOperand->file, limitOperand->line,
              checked->type);
  }
  Operand* place = declaration->expression;
  Binding* binding = FindBinding(declaration->names->first->symbol);
  if (!binding) ExecError("%s line %d, Undefined for statement error", place->file, place->line);
  // The limit's type rules the whole loop; start and step must share it, so an integer start with
  // a limit of 2.5 stops the run.
  int32_t type = limit->type;
  auto sameType = [&](RV v) {
    if (v->type != type) ExecError("%s line %d, Types for the for statement must be the same", place->file, place->line);
  };
  sameType(binding->lv->held);
  if (step) sameType(step);
  RV start = binding->lv->held;
  // The loop runs on a new cell with a copy of the start value, so stepping never changes the cell
  // the declaration bound.
  Lv variable = MakeLv(type == REF_RV ? MakeInteger(IntegerOf(start)) : MakeNumeric(NumericOf(start)));
  binding->lv = variable;
  RV result = UnitValue;
  if (type == REF_RV) {
    int32_t last = IntegerOf(limit);
    int32_t by = step ? IntegerOf(step) : 1;
    while (true) {
      // The body can put a value of another type in the variable, so the type is checked again
      // before each raw read.
      sameType(variable->held);
      int32_t now = IntegerOf(variable->held);
      // The limit is inclusive and the sign of the step picks the test: 10 to 1 by -3 runs with
      // 10, 7, 4 and 1, then stops at -2. A step of 0 counts as upward and ends only through the
      // body.
      if (by >= 0 ? now > last : now < last) break;
      // Leaves by break, not return, so that the Pops and RestoreEnvironment below still run.
      if (RV res = RunPass(body)) {
        result = res;
        break;
      }
      sameType(variable->held);
      // The variable is read afresh, so a change made by the body carries into the next pass.
      variable->held = IntegerResult(WrapAdd(IntegerOf(variable->held), by));
    }
  } else {
    double last = NumericOf(limit);
    double by = step ? NumericOf(step) : 1.0;
    while (true) {
      sameType(variable->held);
      double now = NumericOf(variable->held);
      // The tests are negated so that a NaN in the variable or the limit ends the loop.
      if (by >= 0 ? !(now <= last) : !(now >= last)) break;
      if (RV res = RunPass(body)) {
        result = res;
        break;
      }
      sameType(variable->held);
      variable->held = MakeNumeric(NumericOf(variable->held) + by);
    }
  }
  Pop();
  Pop();
  RestoreEnvironment();
  return result;
}

// The length of the literal run of pattern from p up to the next "*" (wrapping) when it
// matches subject at t; 0 on a mismatch or when the subject ends first.
size_t MatchRun(const std::string& pattern, size_t p, const char* subject, size_t t) {
  // The caller has just met a "*" in the pattern, so the wrapping walk is bound to reach one. For
  // "*, " it starts at the comma and gives 2; for "*" alone it gives 0 at once.
  size_t n = 0;
  while (pattern[p] != '*') {
    char s = subject[t + n];
    if (s == 0) return 0;
    if (pattern[p] != '?' && pattern[p] != s) return 0;
    n++;
    p = (p + 1) % pattern.size();
  }
  return n;
}

}  // namespace

// Pattern "*," on "a,b,c": the star scans to the first comma and collects "a", the run moves past
// the comma, and the pattern wraps to the star for "b". No comma follows "c", so the last step
// adds it as the remainder.
RV SplitByPattern(const char* patternText, const char* subject) {
  // Copied first: the pattern may be a value nothing holds, and making the tuple may collect.
  std::string pattern = patternText;
  // Protected because each piece allocates while the tuple is still being filled.
  RV result = Protect(MakeTuple());
  size_t s = 0, start = 0, p = 0;
  auto piece = [&](size_t from, size_t to) {
    AppendValue(result, MakeStringN(subject + from, static_cast<int32_t>(to - from)));
  };
  // An empty pattern stays at 0, which avoids a remainder by zero; the whole subject then comes
  // out as one piece.
  auto advance = [&](size_t q, size_t by) { return pattern.empty() ? 0 : (q + by) % pattern.size(); };
  while (subject[s]) {
    char c = pattern.empty() ? 0 : pattern[p];
    if (c == '*') {
      p = advance(p, 1);
      size_t n = 0;
      while (subject[s] && (n = MatchRun(pattern, p, subject, s)) == 0) s++;
      // Zero here means the subject ran out with no match; what follows start is left for the last
      // step.
      if (n == 0) break;
      piece(start, s);
      s += n;
      start = s;
      // A run uses one pattern character for each subject character, so the same count brings p to
      // the next "*".
      p = advance(p, n);
    } else {
      // Outside a star, a matching character is dropped by moving start past it. A mismatch leaves
      // start alone, so the character joins the next piece; pattern and subject move on either
      // way.
      if (c == subject[s] || c == '?') start = s + 1;
      p = advance(p, 1);
      s++;
    }
  }
  // A subject that ends on a separator adds no empty piece: "a," under "*," gives just "a", while
  // ",a" gives an empty piece and "a".
  if (s > start) piece(start, s);
  return Unprotect1(result);
}

// The body is evaluated only when the test is true; otherwise the form's value is UnitValue.
RV IfNode(Operand* condition, Operand* body) {
  RV test = EvalCondition(condition);
  Truth truth = TruthOf(test);
  if (truth == Truth::kInvalid)
    ExecError("%s line %d, Invalid type for if, %s", condition->file, condition->line, TypeName(test->type));
  return truth == Truth::kTrue ? EvalOperand(body) : UnitValue;
}

// A node carries two operands, so both branches sit in a holder node. The holder is only unpacked
// here, and just the chosen branch is evaluated.
RV IfElseNode(Operand* condition, Operand* branches) {
  RV test = EvalCondition(condition);
  Truth truth = TruthOf(test);
  if (truth == Truth::kInvalid)
    ExecError("%s line %d, Invalid type for if/else, %s", condition->file, condition->line, TypeName(test->type));
  ExprNode* holder = branches->node;
  return EvalOperand(truth == Truth::kTrue ? holder->operand1 : holder->operand2);
}

// Undef counts as false, so it runs the body.
RV UnlessNode(Operand* condition, Operand* body) {
  RV test = EvalCondition(condition);
  Truth truth = TruthOf(test);
  if (truth == Truth::kInvalid)
    ExecError("%s line %d, Invalid type for unless, %d", condition->file, condition->line, test->type);
  return truth == Truth::kTrue ? UnitValue : EvalOperand(body);
}

// The condition is evaluated again before each pass. A res value from the body ends the loop and
// becomes its value.
RV WhileNode(Operand* condition, Operand* body) {
  while (true) {
    RV test = EvalCondition(condition);
    Truth truth = TruthOf(test);
    if (truth == Truth::kInvalid)
      ExecError("%s line %d, Invalid type for while, %d", condition->file, condition->line, test->type);
    if (truth == Truth::kFalse) return UnitValue;
    if (RV res = RunPass(body)) return res;
  }
}

// The second operand is a holder with the limit first and the body second.
RV ForToNode(Operand* declaration, Operand* limitAndBody) {
  ExprNode* holder = limitAndBody->node;
  return RunFor(declaration, holder->operand1, nullptr, holder->operand2);
}

// Two holders are nested here: the limit with a second holder, and in that one the step with the
// body.
RV ForByNode(Operand* declaration, Operand* limitAndStep) {
  ExprNode* holder = limitAndStep->node;
  ExprNode* stepAndBody = holder->operand2->node;
  return RunFor(declaration, holder->operand1, stepAndBody->operand1, stepAndBody->operand2);
}

RV ForEachNode(Operand* iteration, Operand* body) {
  const IterationTexts texts = {"%s line %d, Invalid type for foreach of ..., %s",
                                "%s line %d, Invalid type for value in foreach of ..., %s",
                                "%s line %d, foreach non-conforming value set"};
  // There is no test for RES_RV here, so unlike in while and for a res value does not end the
  // loop.
  Iterate(iteration, body, texts, [](RV value) { PrintValue(value); });
  return UnitValue;
}

RV StrOfNode(Operand* iteration, Operand* body) {
  const IterationTexts texts = {"%s line %d, Invalid type for str of ..., %s",
                                "%s line %d, Invalid type for value in str of ..., %s",
                                "%s line %d, str non-conforming value set"};
  // The text gathers outside the value heap, so no pass's string has to outlive its pass; one heap
  // string is made at the end.
  std::string text;
  Iterate(iteration, body, texts, [&](RV value) {
    // Nothing is converted: a body that gives an integer stops the run, and the error points at
    // the body.
    if (value->type != STRING_RV)
      ExecError("%s line %d, Invalid type for str of ..., %s", body->file, body->line, TypeName(value->type));
    text.append(StringText(value), static_cast<size_t>(StringLength(value)));
  });
  return MakeStringN(text.data(), static_cast<int32_t>(text.size()));
}

RV CellNode(Operand* value, Operand*) { return MakeLv(EvalOperand(value)); }

// A string is shown as its text, any other value only by its type name. Cancel leaves through
// _exit, so exit handlers do not run and buffered stdio output is not flushed.
RV DebugNode(Operand* value, Operand*) {
  RV v = EvalOperand(value);
  char caption[300];
  snprintf(caption, sizeof caption, "Zov debug operator %s line %d", value->file, value->line);
  std::string text = v->type == STRING_RV ? StringText(v) : std::string("Type: ") + TypeName(v->type);
  if (ReportBox(caption, nullptr, kBoxOkCancel, "%s", text.c_str()) == kBoxAnswerCancel) _exit(1);
  return MakeString("");
}

// This holder and the three below only carry operands for the if and for routines, which unpack
// them. Evaluating one directly means the tree is malformed.
RV ElseHolder(Operand* place, Operand*) { ExecError("%s line %d, else should never be executed", place->file, place->line); }
RV ToInHolder(Operand* place, Operand*) { ExecError("%s line %d, to .. in should never be executed", place->file, place->line); }
RV ToByHolder(Operand* place, Operand*) { ExecError("%s line %d, to .. by should never be executed", place->file, place->line); }
RV ByInHolder(Operand* place, Operand*) { ExecError("%s line %d, by .. in should never be executed", place->file, place->line); }
