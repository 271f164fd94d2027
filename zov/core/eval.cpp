// Evaluation of operands and nodes, the environment chain, declarations, lambdas and
// application, assignment, tuples and statement sequences.
#include "zov/core/eval.h"

#include <sys/resource.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "zov/core/camtree.h"
#include "zov/core/control.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/noderuns.h"
#include "zov/core/printer.h"

bool AssignmentTarget = false;
int32_t StatementLine = 0;
const char* StatementFile = "";
uint64_t EnvironmentCaptures = 0;
uint64_t BindingCellHandOuts = 0;
// Until start-up sets the base, every check takes the slow path, which sets it once.
uintptr_t EvaluationStackLimit = UINTPTR_MAX;

namespace {

// Native stack kept free below the depth limit for builtins and the error route.
constexpr uintptr_t kStackReserve = 512 * 1024;
constexpr uintptr_t kLargestStackBudget = 64 * 1024 * 1024;
bool stackBaseSet = false;


bool IsNode(Operand* operand, NodeFunction function) {
  return operand->kind == OperandSubExpression && operand->node->function == function;
}

// An identifier, possibly inside the grammar's wrapping nodes.
bool IsVariable(Operand* operand) { return PrimaryOf(operand)->kind == OperandIdentifier; }

RV EvalLiteral(RV literal) {
  switch (literal->type) {
    case NUM_RV: return MakeNumeric(NumericOf(literal));
    case REF_RV: return MakeInteger(IntegerOf(literal));
    case STRING_RV: return MakeStringN(StringText(literal), StringLength(literal));
    default: return MakeTuple();
  }
}

// A binding on the frame stack's top, its cell still to be set; null when the stack is full.
FrameBinding* PushFrameBinding(Symbol* symbol) {
  FrameBinding* binding = Frames.Take();
  if (!binding) return nullptr;
  binding->next = CurrentEnvironment;
  binding->symbol = symbol;
  CurrentEnvironment = binding;
  return binding;
}

// Binds symbol to cell: in the frame stack when inFrame and it has room, else on the heap.
void BindCell(Symbol* symbol, Lv cell, bool inFrame) {
  if (inFrame)
    if (FrameBinding* binding = PushFrameBinding(symbol)) {
      binding->lv = cell;
      return;
    }
  BindNames(symbol, cell);
}

// Binds symbol to a new cell holding value: in the frame stack the binding's own.
void BindValue(Symbol* symbol, RV value, bool inFrame) {
  if (inFrame)
    if (FrameBinding* binding = PushFrameBinding(symbol)) {
      binding->cell.type = LV_RV;
      binding->cell.held = value;
      binding->lv = &binding->cell;
      return;
    }
  BindNames(symbol, MakeLv(value));
}

// Binds symbol to what EvalPassed gave.
void BindPassed(Symbol* symbol, RV passed, bool inFrame) {
  if (passed->type == LV_RV)
    BindCell(symbol, AsLv(passed), inFrame);
  else
    BindValue(symbol, passed, inFrame);
}

// Binds the names of a list to the element cells of a tuple, in order.
void BindToElements(NameList* names, RV tuple, bool inFrame) {
  Protect(tuple);
  int32_t index = 0;
  for (NameNode* name = names->first; name; name = name->next)
    BindCell(name->symbol, ElementRef(tuple, index++).Cell(), inFrame);
  Pop();
}

// Binds single-name declarations of an and chain that follow a within form, giving
// each lambda so bound the environment that holds the within bindings.
void BindWithinChain(Declaration* declaration, Binding* withinEnvironment) {
  for (; declaration; declaration = declaration->next) {
    if (declaration->names->count != 1) {
      BindDeclaration(declaration, false);
      continue;
    }
    Lv lv = EvalLValue(declaration->expression);
    BindNames(declaration->names->first->symbol, lv);
    if (lv->held->type == LAMBDA_RV) CaptureEnvironment(AsLambda(lv->held), withinEnvironment);
  }
}

// The most elements a written tuple argument is bound from without making the tuple.
constexpr int32_t kMostDirectElements = 8;

// The element operands of a written tuple argument, first to last, when it has exactly
// count of them (a `,` whose left operand is an unwrapped `,` extends the same tuple;
// any other operand is one element, so ((a, b), c) has two). False otherwise.
bool TupleElements(Operand* argument, int32_t count, Operand** elements) {
  if (count > kMostDirectElements) return false;
  Operand* tuple = PrimaryOf(argument);
  int32_t at = count;
  while (IsNode(tuple, TupleNode)) {
    if (at < 2) return false;
    elements[--at] = tuple->node->operand2;
    tuple = tuple->node->operand1;
  }
  if (at != 1) return false;
  elements[0] = tuple;
  return true;
}

// Binds names to what a written tuple argument's elements pass, in the caller's
// environment and in the order TupleNode evaluates them, without the tuple and cells that
// nothing would hold once the names are bound. Sets bit k of madeCells when the cell of
// the k-th newest binding was made here.
void BindElements(NameList* names, Operand* const* elements, Binding* captured, bool inFrame, uint32_t& madeCells) {
  RV passed[kMostDirectElements];
  int32_t count = names->count;
  for (int32_t i = 0; i < count; i++) {
    passed[i] = Protect(EvalPassed(elements[i]));
    if (passed[i]->type != LV_RV) madeCells |= 1u << (count - 1 - i);
  }
  CurrentEnvironment = captured;
  int32_t i = 0;
  for (NameNode* name = names->first; name; name = name->next) BindPassed(name->symbol, passed[i++], inFrame);
  for (i = 0; i < count; i++) Pop();
}

// BindElements when the argument is a written tuple of as many elements as there are
// names (two or more); false, with nothing evaluated, otherwise. Out of line, so the
// arrays it needs do not widen the frame of every call: the native stack bounds how
// deep scripts can recurse.
[[gnu::noinline]] bool BindWrittenTuple(NameList* names, Operand* argument, Binding* captured, bool inFrame,
                                       uint32_t& madeCells) {
  Operand* elements[kMostDirectElements];
  if (names->count < 2 || !argument || !TupleElements(argument, names->count, elements)) return false;
  BindElements(names, elements, captured, inFrame, madeCells);
  return true;
}

// Binds the names of a lambda of no name or several to the cells of the argument's tuple.
void BindTupleArgument(NameList* names, int32_t count, Operand* argument, RV argumentValue, Binding* captured,
                       bool inFrame) {
  RV tuple = argument ? EvalOperand(argument) : argumentValue;
  if (tuple->type != TUPLE_RV) {
    if (argument) ExecError("%s line %d, Apply multiple bound vars to non-tuple", argument->file, argument->line);
    ExecError("Apply multiple bound vars to non-tuple");
  }
  if (AsTuple(tuple)->order != count) {
    if (argument)
      ExecError("%s line %d, %d bound vars applied to tuple of order %d", argument->file, argument->line, count,
                AsTuple(tuple)->order);
    ExecError("%d bound vars applied to tuple of order %d", count, AsTuple(tuple)->order);
  }
  CurrentEnvironment = captured;
  if (count > 0) BindToElements(names, tuple, inFrame);
}

// Frees the cells of the parameter bindings from newest that madeCells marks (bit k: the
// k-th newest binding).
void FreeMadeCells(Binding* newest, uint32_t madeCells) {
  for (; madeCells; madeCells >>= 1, newest = newest->next)
    if (madeCells & 1) GcFree(newest->lv);
}

// Binds a lambda's parameters to an argument (an operand, or else a value) on the
// environment captured; answers which of the new bindings got cells made for them (bit
// k: the k-th newest binding). Inline: every call starts here.
template <bool kInFrame>
[[gnu::always_inline]] inline uint32_t BindParameters(NameList* names, Operand* argument, RV argumentValue,
                                                      Binding* captured) {
  int32_t count = names ? names->count : 0;
  uint32_t madeCells = 0;
  if (count == 1) {
    Symbol* symbol = names->first->symbol;
    RV passed = argument ? EvalPassed(argument) : nullptr;
    CurrentEnvironment = captured;
    if (passed)
      BindPassed(symbol, passed, kInFrame);
    else
      BindValue(symbol, argumentValue, kInFrame);
    madeCells = !passed || passed->type != LV_RV;
  } else if (!names || !BindWrittenTuple(names, argument, captured, kInFrame, madeCells)) {
    BindTupleArgument(names, count, argument, argumentValue, captured, kInFrame);
  }
  return madeCells;
}

RV EvalBody(Operand* body) {
  return body->kind == OperandSubExpression ? EvalNode(body->node) : EvalOperand(body);
}

// A call of a lambda whose body makes no closure: nothing holds its parameters' bindings
// once it ends, and they are given back with the frame stack. Bindings that a full frame
// stack sent to the heap are left to the collector.
RV CallInFrame(LambdaValue* lambda, Operand* argument, RV argumentValue) {
  SaveEnvironment();
  size_t frameDepth = Frames.Depth();
  BindParameters<true>(lambda->names, argument, argumentValue, lambda->environment);
  RV result = EvalBody(lambda->body);
  RestoreEnvironment();
  Frames.Release(frameDepth);
  return result;
}

RV CallLambda(LambdaValue* lambda, Operand* argument, RV argumentValue) {
  NameList* names = lambda->names;
  if (names && names->inFrame) return CallInFrame(lambda, argument, argumentValue);
  SaveEnvironment();
  uint64_t captures = EnvironmentCaptures;
  Binding* captured = lambda->environment;
  // The parameters' cells made for this call, which nothing but their bindings holds yet.
  uint32_t madeCells = BindParameters<false>(names, argument, argumentValue, captured);
  Binding* parameters = CurrentEnvironment;
  uint64_t handOuts = BindingCellHandOuts;
  RV result = EvalBody(lambda->body);
  RestoreEnvironment();
  if (EnvironmentCaptures == captures) {
    if (madeCells && BindingCellHandOuts == handOuts && !IsCompiling()) FreeMadeCells(parameters, madeCells);
    FreeBindings(parameters, captured);
  }
  return result;
}

// Application of a value to an argument. With an argument operand, errors name its
// place and a one-name lambda receives the argument's own cell.
[[noreturn]] void ApplyError(Operand* place, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ApplyError(Operand* place, const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (place) ExecError("%s line %d, %s", place->file, place->line, message);
  ExecError("%s", message);
}

// The index of a tuple's element that a value applied to the tuple names.
int32_t TupleIndex(RV tuple, RV index, Operand* place) {
  if (index->type != REF_RV) ApplyError(place, "Tuple applied to \"%s\"", TypeName(index->type));
  int32_t i = IntegerOf(index);
  if (i < 0 || i >= TupleOrder(tuple)) ApplyError(place, "tuple of order %d applied to %d", TupleOrder(tuple), i);
  return i;
}

RV Apply(RV function, Operand* argument, RV argumentValue, Operand* place) {
  auto argumentNow = [&]() { return argument ? EvalOperand(argument) : argumentValue; };
  // An index is only read, never kept.
  auto indexNow = [&]() { return argument ? ReadOperand(argument) : argumentValue; };
  switch (function->type) {
    case STRING_RV: {
      RV index = indexNow();
      if (index->type == REF_RV) {
        int32_t i = IntegerOf(index);
        int32_t length = StringLength(function);
        if (i < 0 || i >= length) ApplyError(place, "string of length %d applied to %d", length, i);
        return MakeStringN(StringText(function) + i, 1);
      }
      if (index->type == STRING_RV) return SplitByPattern(StringText(index), StringText(function));
      ApplyError(place, "string applied to \"%s\"", TypeName(index->type));
    }
    // Read: the element's cell if it has one, else its value (see PassApplication).
    case TUPLE_RV: return ElementSlot(function, TupleIndex(function, indexNow(), place));
    case LAMBDA_RV: return CallLambda(AsLambda(function), argument, argumentValue);
    case PRIMITIVE_RV: return static_cast<PrimitiveValue*>(function)->function(argumentNow());
    case BYTE_RV:
    case SHAREDMEMORY_RV: {
      RV index = indexNow();
      if (index->type != REF_RV) {
        if (place) ApplyError(place, "string applied to \"%s\"", TypeName(index->type));
        ExecError("byte applied to \"%s\"", TypeName(index->type));
      }
      int32_t i = IntegerOf(index);
      ByteValue* bytes = AsByte(function);
      if (i < 0 || i >= bytes->length) ApplyError(place, "byte of length %d applied to %d", bytes->length, i);
      return MakeInteger(bytes->data[i]);
    }
    case ARRAY_RV: {
      RV index = indexNow();
      if (index->type != REF_RV) ExecError("Array applied to \"%s\"", TypeName(index->type));
      ArrayValue* array = AsArray(function);
      int32_t i = IntegerOf(index);
      if (i < 0 || i >= array->count) ExecError("array of order %d applied to %d", array->count, i);
      Lv* slots = ArraySlots(array);
      if (!slots[i]) {
        Lv lv = MakeLv(MakeUndef());
        slots[i] = lv;
      }
      return slots[i];
    }
    case CAM_RV: return CamLookup(function, argumentNow());
    default: ApplyError(place, "Invalid type \"%s\" applied", TypeName(function->type));
  }
}

}  // namespace

void SetEvaluationStackBase() {
  auto base = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  struct rlimit limit;
  uintptr_t budget = 8 * 1024 * 1024;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) budget = limit.rlim_cur;
  if (budget > kLargestStackBudget) budget = kLargestStackBudget;
  EvaluationStackLimit = base - budget + kStackReserve;
  stackBaseSet = true;
}

void CheckEvaluationDepth(const char* file, int32_t line) {
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (here >= EvaluationStackLimit) return;
  if (!stackBaseSet) {
    SetEvaluationStackBase();
    if (here >= EvaluationStackLimit) return;
  }
  ExecError("%s line %d, evaluation nested too deeply", file, line);
}

void CheckNodeDepth(ExprNode* node) {
  Operand* place = node->operand1;
  CheckEvaluationDepth(place ? place->file : "", place ? place->line : 0);
}

void UndefinedIdentifier(Operand* identifier) {
  ExecError("%s line %d,  Undefined identifier %s", identifier->file, identifier->line, identifier->symbol->name);
}

namespace {

// EvalLValue's error for an identifier that has no binding (one space fewer than
// EvalOperand's).
[[noreturn]] void UndefinedTarget(Operand* identifier) {
  ExecError("%s line %d, Undefined identifier %s", identifier->file, identifier->line, identifier->symbol->name);
}

// EvalPassed of an application: as the node's run, except that an element of a tuple is
// handed out as its cell, made at the first hand-out, to whatever it is passed to. A read
// of an element makes no cell.
RV PassApplication(ExprNode* node) {
  if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < EvaluationStackLimit) [[unlikely]]
    CheckNodeDepth(node);
  Operand* argument = node->operand2;
  RV function = Protect(EvalOperand(node->operand1));
  if (function->type != TUPLE_RV) return Unprotect1(Apply(function, argument, nullptr, argument));
  return Unprotect1(ElementCell(function, TupleIndex(function, ReadOperand(argument), argument)));
}

// EvalOperand of an operand that is not a wrapping node.
RV EvalPlainOperand(Operand* operand) {
  switch (operand->kind) {
    case OperandIdentifier: {
      Binding* binding = FindBinding(operand->symbol);
      if (!binding) UndefinedIdentifier(operand);
      return binding->lv->held;
    }
    case OperandLiteral: return EvalLiteral(operand->literal);
    case OperandSubExpression: return ValueOfNode(operand->node);
    case OperandManifest: return MakeInteger(operand->symbol->value);
    default: ExecError("%s line %d, Unknown Operand Type %d", operand->file, operand->line, operand->kind);
  }
}

}  // namespace

RV EvalOperand(Operand* operand) {
  // Most operands evaluated here are plain sub-expressions: their node's value, an Lv
  // result read once.
  if (operand->kind == OperandSubExpression && operand->node->function != EvalOperandNode)
    return ValueOfNode(operand->node);
  // The grammar wraps every primary of an application or operator in a node that only
  // evaluates it; those are walked here in a loop instead of a node call each. Each
  // wrapper takes the held value of an Lv result once, as its own evaluation would.
  int32_t wrappers = 0;
  for (; IsNode(operand, EvalOperandNode); wrappers++) operand = operand->node->operand1;
  RV value = EvalPlainOperand(operand);
  for (; wrappers > 0 && value->type == LV_RV; wrappers--) value = AsLv(value)->held;
  return value;
}

RV EvalPassed(Operand* operand) {
  operand = PrimaryOf(operand);
  switch (operand->kind) {
    case OperandIdentifier: {
      Binding* binding = FindBinding(operand->symbol);
      if (!binding) UndefinedTarget(operand);
      return HandOutCell(binding);
    }
    case OperandSubExpression:
      if (operand->node->function == ApplyNode) return PassApplication(operand->node);
      return EvalNode(operand->node);
    default: return EvalOperand(operand);
  }
}

Lv EvalLValueMade(Operand* operand, bool& made) {
  RV passed = EvalPassed(operand);
  made = passed->type != LV_RV;
  return made ? MakeLv(passed) : AsLv(passed);
}

Lv MoveCellToHeap(Binding* binding) {
  Lv cell = MakeLv(binding->lv->held);
  binding->lv = cell;
  return cell;
}

Lv EvalLValue(Operand* operand) {
  bool made;
  return EvalLValueMade(operand, made);
}

RV EvalOperandNode(Operand* primary, Operand*) { return EvalOperand(primary); }
RV IdentityNode(Operand* value, Operand*) { return EvalOperand(value); }

void CaptureEnvironment(LambdaValue* lambda, Binding* environment) {
  lambda->environment = environment;
  EnvironmentCaptures++;
}

void FreeBindings(Binding* newest, Binding* kept) {
  // Blocks made while compiling are not the collector's to take back.
  if (IsCompiling()) return;
  while (newest != kept) {
    Binding* next = newest->next;
    GcFree(newest);
    newest = next;
  }
}

void BindNames(Symbol* symbol, Lv lv) {
  Protect(lv);
  auto* binding = static_cast<Binding*>(Alloc(sizeof(Binding)));
  Pop();
  binding->next = CurrentEnvironment;
  binding->symbol = symbol;
  binding->lv = lv;
  CurrentEnvironment = binding;
}

double ToDouble(RV value) {
  if (value->type == NUM_RV) return NumericOf(value);
  if (value->type == REF_RV) return IntegerOf(value);
  return 0.0;
}

RV MakeLambda(Operand* parameters, Operand* body) {
  auto* lambda = AsLambda(NewLambdaBlock());
  lambda->names = parameters->names;
  lambda->body = body;
  CaptureEnvironment(lambda, CurrentEnvironment);
  return lambda;
}

RV ApplyNode(Operand* function, Operand* argument) {
  RV value = Protect(EvalOperand(function));
  return Unprotect1(Apply(value, argument, nullptr, argument));
}

namespace {

// ApplyNode of a function named by a variable.
RV ApplyVariable(Operand* function, Operand* argument) {
  RV value = Protect(ReadVariable(function));
  RV result = value->type == LAMBDA_RV ? CallLambda(AsLambda(value), argument, nullptr)
                                       : Apply(value, argument, nullptr, argument);
  return Unprotect1(result);
}

// AssignNode to a variable: its binding's cell gets the value (the binding holds the
// cell, so nothing is protected). Nothing runs while the target is found, so the flag
// for assignment targets is not raised.
RV AssignVariable(Operand* target, Operand* source) {
  Operand* identifier = target->node->operand1;
  Binding* binding = FindBinding(identifier->symbol);
  if (!binding) UndefinedTarget(identifier);
  binding->lv->held = EvalOperand(source);
  return UnitValue;
}

// LetIn of a let whose declarations and body make no closure: its bindings are taken from
// the frame stack. Bindings that a full frame stack sent to the heap are left to the
// collector.
RV LetInFrame(Operand* declarations, Operand* body) {
  SaveEnvironment();
  size_t frameDepth = Frames.Depth();
  for (Declaration* declaration = declarations->declaration; declaration;)
    declaration = BindDeclaration(declaration, true);
  RV result = EvalOperand(body);
  RestoreEnvironment();
  Frames.Release(frameDepth);
  return result;
}

// ConditionalNode whose condition is a relational comparison, for its branches' shapes.
template <OperandShape Then, OperandShape Else>
RV ConditionalOnComparison(Operand* condition, Operand* branches) {
  ExprNode* comparison = condition->node;
  ExprNode* holder = branches->node;
  if (comparison->truth(comparison->operand1, comparison->operand2)) return EvalShaped<Then>(holder->operand1);
  return EvalShaped<Else>(holder->operand2);
}

// The shapes EvalShaped reads directly; kOther for the rest.
int32_t BranchShape(Operand* operand) {
  OperandShape shape = ShapeOf(operand);
  return shape == OperandShape::kVariable ? 0 : (shape == OperandShape::kNode ? 1 : 2);
}

constexpr OperandShape kBranchShapes[] = {OperandShape::kVariable, OperandShape::kNode, OperandShape::kOther};

template <int32_t... I>
constexpr std::array<NodeFunction, 9> ConditionalRuns(std::integer_sequence<int32_t, I...>) {
  return {ConditionalOnComparison<kBranchShapes[I / 3], kBranchShapes[I % 3]>...};
}
constexpr std::array<NodeFunction, 9> kConditionalRuns = ConditionalRuns(std::make_integer_sequence<int32_t, 9>());

}  // namespace

OperandShape ShapeOf(Operand* operand) {
  if (operand->kind != OperandSubExpression) return OperandShape::kOther;
  ExprNode* node = operand->node;
  if (node->function != EvalOperandNode) return OperandShape::kNode;
  Operand* primary = node->operand1;
  if (primary->kind == OperandIdentifier) return OperandShape::kVariable;
  if (IsNumberLiteral(primary)) return OperandShape::kNumber;
  return OperandShape::kOther;
}

NodeFunction ChooseRun(NodeFunction function, Operand* operand1, Operand* operand2) {
  if (function == ApplyNode && ShapeOf(operand1) == OperandShape::kVariable) return ApplyVariable;
  if (function == AssignNode && ShapeOf(operand1) == OperandShape::kVariable) return AssignVariable;
  if (function == LetIn && !MayCapture(operand1) && !MayCapture(operand2)) return LetInFrame;
  if (function == ConditionalNode && operand1->kind == OperandSubExpression && operand1->node->truth) {
    ExprNode* holder = operand2->node;
    return kConditionalRuns[BranchShape(holder->operand1) * 3 + BranchShape(holder->operand2)];
  }
  if (NodeFunction run = OperatorRun(function, operand1, operand2)) return run;
  return function;
}

bool MayCapture(const Operand* operand) {
  // By an explicit stack: a long tuple or sequence nests as deep as it is long. A let was
  // judged when it was built, so the search stops at one: scripts nest lets deeply.
  std::vector<const Operand*> pending{operand};
  while (!pending.empty()) {
    const Operand* next = pending.back();
    pending.pop_back();
    if (!next) continue;
    if (next->kind == OperandSubExpression) {
      ExprNode* node = next->node;
      if (node->function == MakeLambda || (node->function == LetIn && node->run != LetInFrame)) return true;
      if (node->function == LetIn) continue;
      pending.push_back(node->operand1);
      pending.push_back(node->operand2);
    } else if (next->kind == OperandDeclaration) {
      for (const Declaration* declaration = next->declaration; declaration; declaration = declaration->next) {
        if ((declaration->flags & DeclarationRecursive) || declaration->within) return true;
        pending.push_back(declaration->expression);
      }
    }
  }
  return false;
}

RV ApplyValue(RV function, RV argument) { return Apply(function, nullptr, argument, nullptr); }

Declaration* BindDeclaration(Declaration* declaration, bool inFrame) {
  NameList* names = declaration->names;
  Operand* expression = declaration->expression;
  if (names->count == 0) return declaration->next;
  if (names->count > 1) {
    RV value = EvalOperand(expression);
    if (value->type != TUPLE_RV || AsTuple(value)->order != names->count)
      ExecError("%s line %d, Associate %d names with tuple of order %d", expression->file, expression->line,
                names->count, value->type == TUPLE_RV ? AsTuple(value)->order : 0);
    BindToElements(names, value, inFrame);
    return declaration->next;
  }
  BindPassed(names->first->symbol, EvalPassed(expression), inFrame);
  RV bound = CurrentEnvironment->lv->held;
  if (declaration->within) {
    Binding* withBinding = CurrentEnvironment;
    for (Declaration* inner = declaration->within; inner;) inner = BindDeclaration(inner, false);
    Binding* withinEnvironment = CurrentEnvironment;
    if (bound->type == LAMBDA_RV) CaptureEnvironment(AsLambda(bound), withinEnvironment);
    CurrentEnvironment = withBinding;
    BindWithinChain(declaration->next, withinEnvironment);
    return nullptr;
  }
  if ((declaration->flags & DeclarationRecursive) && bound->type == LAMBDA_RV)
    CaptureEnvironment(AsLambda(bound), CurrentEnvironment);
  return declaration->next;
}

RV LetIn(Operand* declarations, Operand* body) {
  Binding* outer = SaveEnvironment();
  uint64_t captures = EnvironmentCaptures;
  for (Declaration* declaration = declarations->declaration; declaration;)
    declaration = BindDeclaration(declaration, false);
  Binding* declared = CurrentEnvironment;
  RV result = EvalOperand(body);
  RestoreEnvironment();
  ReleaseBindings(declared, outer, captures);
  return result;
}



RV TupleNode(Operand* left, Operand* right) {
  // A written tuple of n elements is a chain of n - 1 nodes down their left operands; the
  // tuple is made with room for all of them.
  int32_t count = 2;
  for (Operand* inner = left; IsNode(inner, TupleNode); inner = inner->node->operand1) count++;
  RV tuple = Protect(MakeTupleWithRoom(count));
  Operand* few[kMostDirectElements];
  std::vector<Operand*> many;
  Operand** elements = few;
  if (count > kMostDirectElements) {
    many.resize(static_cast<size_t>(count));
    elements = many.data();
  }
  elements[count - 1] = right;
  Operand* inner = left;
  for (int32_t at = count - 2; at > 0; at--, inner = inner->node->operand1) elements[at] = inner->node->operand2;
  elements[0] = inner;
  // First to last; the tuple has room for every element, so appending one allocates nothing.
  for (int32_t i = 0; i < count; i++) AppendPassed(tuple, EvalPassed(elements[i]));
  return Unprotect1(tuple);
}

RV AssignNode(Operand* target, Operand* source) {
  AssignmentTarget = true;
  if (IsNode(target, TupleNode)) {
    RV targets = Protect(EvalNode(target->node));
    AssignmentTarget = false;
    RV values = EvalOperand(source);
    if (values->type != TUPLE_RV || AsTuple(values)->order != AsTuple(targets)->order)
      ExecError("%s line %d, non conforming multiple assignment", target->file, target->line);
    std::vector<RV> copies;
    for (ElementRef element : ElementsOf(values)) copies.push_back(element.Value());
    for (ElementRef element : ElementsOf(targets)) element.Set(copies[static_cast<size_t>(element.Index())]);
    Pop();
    return UnitValue;
  }
  Lv lv = EvalLValue(target);
  AssignmentTarget = false;
  // A variable's cell is held by its binding; any other target's cell is protected.
  if (IsVariable(target)) {
    lv->held = EvalOperand(source);
    return UnitValue;
  }
  Protect(lv);
  lv->held = EvalOperand(source);
  Pop();
  return UnitValue;
}

// Runs one statement of a sequence: a res value stops the sequence, anything else is printed.
static RV RunStatement(Operand* statement) {
  RV value = EvalOperand(statement);
  StatementLine = statement->line;
  StatementFile = statement->file;
  if (value->type == RES_RV) return value;
  PrintValue(value);
  return nullptr;
}

RV SequenceNode(Operand* first, Operand* rest) {
  while (true) {
    if (RV result = RunStatement(first)) return result;
    if (!IsNode(rest, SequenceNode)) break;
    first = rest->node->operand1;
    rest = rest->node->operand2;
  }
  if (RV result = RunStatement(rest)) return result;
  return UnitValue;
}

RV ConditionalNode(Operand* condition, Operand* branches) {
  RV test = EvalCondition(condition);
  Operand* chosen;
  if (test->type == REF_RV && IntegerOf(test) != 0)
    chosen = branches->node->operand1;
  else if ((test->type == REF_RV) || test->type == UNDEF_RV)
    chosen = branches->node->operand2;
  else
    ExecError("%s line %d, Non ref boolean expression before ->", branches->file, branches->line);
  return EvalOperand(chosen);
}

RV ResNode(Operand* value, Operand*) { return MakeRes(EvalOperand(value)); }
RV ResLvNode(Operand* value, Operand*) { return MakeRes(EvalLValue(value)); }

RV ValofNode(Operand* body, Operand*) {
  RV value = EvalOperand(body);
  if (value->type != RES_RV) return value;
  RV carried = static_cast<ResValue*>(value)->carried;
  return carried ? carried : UnitValue;
}

RV AugNode(Operand* tuple, Operand* value) {
  RV target = EvalOperand(tuple);
  if (target->type != TUPLE_RV)
    ExecError("%s line %d, aug 1st operand non-tuple, %s", tuple->file, tuple->line, TypeName(target->type));
  Protect(target);
  AppendPassed(target, Protect(EvalPassed(value)));
  Pop();
  return Unprotect1(target);
}

RV AuNode(Operand* tuple, Operand* value) {
  RV target = Protect(EvalOperand(tuple));
  Lv lv = EvalLValue(value);
  return Unprotect1(AuTuple(target, lv, tuple->file, tuple->line));
}

RV HasNode(Operand* tuple, Operand* value) {
  RV target = EvalOperand(tuple);
  if (target->type != TUPLE_RV)
    ExecError("%s line %d, Invalid type for has, %s", tuple->file, tuple->line, TypeName(target->type));
  Protect(target);
  Lv lv = EvalLValue(value);
  int32_t position = 0;
  for (ElementRef element : ElementsOf(target))
    if (element.HasCell(lv)) {
      position = element.Index() + 1;
      break;
    }
  Pop();
  return MakeInteger(position);
}

RV SameNode(Operand* left, Operand* right) {
  Lv first = EvalLValue(left);
  Protect(first);
  Lv second = EvalLValue(right);
  Pop();
  return MakeInteger(first == second ? 1 : 0);
}

int32_t LvIdentity(Lv lv) { return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lv) >> 3)); }

RV LvNode(Operand* value, Operand*) { return MakeInteger(LvIdentity(EvalLValue(value))); }

RV GetTypeNode(Operand* value, Operand*) { return MakeString(GetTypeText(EvalOperand(value)->type)); }
