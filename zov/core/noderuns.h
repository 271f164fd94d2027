// Faster equivalents of node functions, chosen once when a node is built: the grammar
// gives most operands one of a few shapes (a variable or a number literal inside one
// wrapping node, a plain sub-expression), and a node that knows its operands' shapes
// reads them directly instead of deciding on every evaluation how to.
#pragma once
#include <cstdint>

#include "zov/core/eval.h"

enum class OperandShape : int32_t {
  kVariable,  // an identifier inside one wrapping node
  kNumber,    // an integer or numeric literal inside one wrapping node
  kNode,      // a node other than a wrapping one
  kOther,     // anything else: read through EvalOperand
};
constexpr int32_t kOperandShapes = 4;
OperandShape ShapeOf(Operand* operand);

// EvalOperand's error for an identifier that has no binding.
[[noreturn]] void UndefinedIdentifier(Operand* identifier);

// The value of a kVariable operand, exactly as EvalOperand reads it: the wrapping node
// takes the held value of an Lv once more.
inline RV ReadVariable(Operand* operand) {
  Operand* identifier = operand->node->operand1;
  Binding* binding = FindBinding(identifier->symbol);
  if (!binding) [[unlikely]] UndefinedIdentifier(identifier);
  RV value = binding->lv->held;
  return value->type == LV_RV ? AsLv(value)->held : value;
}

// An integer or numeric literal: the only literals an operator may read in place.
inline bool IsNumberLiteral(Operand* primary) {
  return primary->kind == OperandLiteral && (primary->literal->type == REF_RV || primary->literal->type == NUM_RV);
}

// An operand that is only read (an operator's operand, an index): a number literal is read
// from its compile-time record instead of being copied into a new value that would be
// dropped at once. The caller must not hand that record on.
inline RV ReadOperand(Operand* operand) {
  Operand* primary = PrimaryOf(operand);
  if (IsNumberLiteral(primary)) return primary->literal;
  return EvalOperand(operand);
}

// An operand's value as EvalOperand gives it, for a variable or a plain sub-expression
// read directly. Anything else (a literal, whose value must be a new one) goes through
// EvalOperand.
template <OperandShape Shape>
RV EvalShaped(Operand* operand) {
  if constexpr (Shape == OperandShape::kVariable) {
    return ReadVariable(operand);
  } else if constexpr (Shape == OperandShape::kNode) {
    return ValueOfNode(operand->node);
  } else {
    return EvalOperand(operand);
  }
}

// The function EvalNode calls for a node of function over these operands.
NodeFunction ChooseRun(NodeFunction function, Operand* operand1, Operand* operand2);
// A faster run of an operator node, or null when function has none for these operands.
NodeFunction OperatorRun(NodeFunction function, Operand* left, Operand* right);
// The truth of a relational comparison node, or null for any other function.
ComparisonTruth ComparisonTruthOf(NodeFunction function, Operand* left, Operand* right);
