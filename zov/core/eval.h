// The evaluator: operands, nodes, the environment chain and application.
#pragma once
#include <cstdint>

#include "zov/core/tree.h"
#include "zov/core/value.h"

// Set while the left side of := or += is evaluated.
extern bool AssignmentTarget;
// The statement being run, as the last statement sequence recorded it.
extern int32_t StatementLine;
extern const char* StatementFile;

// The native stack address below which evaluation raises "evaluation nested too deeply"
// (see SetEvaluationStackBase); every node's evaluation compares its frame with it.
extern uintptr_t EvaluationStackLimit;
// CheckEvaluationDepth at the place of node's first operand.
[[gnu::noinline]] void CheckNodeDepth(ExprNode* node);
// Inline: the evaluator's every step is one of these.
inline RV EvalNode(ExprNode* node) {
  if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < EvaluationStackLimit) [[unlikely]]
    CheckNodeDepth(node);
  return node->run(node->operand1, node->operand2);
}
// A node's value as an operand reads it: an Lv result gives the value it holds.
inline RV ValueOfNode(ExprNode* node) {
  RV value = EvalNode(node);
  return value->type == LV_RV ? AsLv(value)->held : value;
}
RV EvalOperand(Operand* operand);
Lv EvalLValue(Operand* operand);
// What an operand passes to a name it is bound to: the cell its evaluation gives (a
// variable's, handed out, or a tuple element's), or else its value, which is no cell yet.
RV EvalPassed(Operand* operand);
// EvalLValue that also answers whether the cell was made for this evaluation (the operand
// gave a value that was no cell yet), so nothing else holds it.
Lv EvalLValueMade(Operand* operand, bool& made);
// The operand inside the grammar's wrapping nodes (which only evaluate what they wrap).
inline Operand* PrimaryOf(Operand* operand) {
  while (operand->kind == OperandSubExpression && operand->node->function == EvalOperandNode)
    operand = operand->node->operand1;
  return operand;
}
// The value of a condition that a conditional or loop tests: as EvalOperand, with a
// relational comparison asked for its truth directly.
RV EvalCondition(Operand* condition);

// Pushes a binding of symbol to lv on the current environment.
void BindNames(Symbol* symbol, Lv lv);

// Bindings are kept by the environment chain while their scope runs and afterwards only by
// lambdas that captured an environment holding them. Every capture goes through
// CaptureEnvironment, which counts it; a scope that saw no capture while it ran hands its
// bindings straight back to the heap when it ends, so calls and loop passes leave no
// bindings for the collector.
// 64 bits: no run can make it wrap back to a value a scope has kept.
extern uint64_t EnvironmentCaptures;
void CaptureEnvironment(LambdaValue* lambda, Binding* environment);
// Frees the bindings from newest down the chain to kept (which stays). The caller has
// already taken them off the current environment.
void FreeBindings(Binding* newest, Binding* kept);
// FreeBindings when EnvironmentCaptures still equals capturesBefore, its value before the
// first of the bindings was made.
inline void ReleaseBindings(Binding* newest, Binding* kept, uint64_t capturesBefore) {
  if (EnvironmentCaptures == capturesBefore) FreeBindings(newest, kept);
}
// Counts every hand-out of a binding's own cell (EvalLValue of a variable, lookup by
// name): a cell that a call made for its parameter and that no hand-out reached while the
// call ran is held by the parameter's binding alone, and is freed with it.
extern uint64_t BindingCellHandOuts;
[[gnu::noinline]] Lv MoveCellToHeap(Binding* binding);
// Hands out the cell of binding to a holder other than the binding. A binding's own cell
// in the frame stack ends with its scope, so it moves to the heap first.
inline Lv HandOutCell(Binding* binding) {
  BindingCellHandOuts++;
  if (Frames.Holds(binding->lv)) [[unlikely]] return MoveCellToHeap(binding);
  return binding->lv;
}
// The binding of symbol nearest the head of the current environment, or null. Inline:
// every use of a variable looks it up.
inline Binding* FindBinding(Symbol* symbol) {
  for (Binding* binding = CurrentEnvironment; binding; binding = binding->next)
    if (binding->symbol == symbol) return binding;
  return nullptr;
}

RV ApplyValue(RV function, RV argument);

double ToDouble(RV value);
// Binds one declaration (and, for a within form, the rest of its and chain), in the frame
// stack when inFrame; answers the declaration that the caller binds next.
Declaration* BindDeclaration(Declaration* declaration, bool inFrame);

// A stable 32-bit identity of an Lv cell (equal for the same cell).
int32_t LvIdentity(Lv lv);

// Builtins of the evaluator bound by keyword.
RV GetTypeNode(Operand* value, Operand* unused);
RV LvNode(Operand* value, Operand* unused);
RV SortNode(Operand* value, Operand* unused);
RV DebugNode(Operand* value, Operand* unused);

// The evaluation depth guard: raises a run-time error before the native stack runs out.
void SetEvaluationStackBase();
void CheckEvaluationDepth(const char* file, int32_t line);
