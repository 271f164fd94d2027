// The grammar's actions: records of the program tree and the literal values, made while
// compiling and never freed.
#include "zov/core/actions.h"

#include "common/memory.h"
#include "zov/core/compileerror.h"
#include "zov/core/noderuns.h"
#include "zov/core/value.h"

namespace {

// Builds the program tree from the bottom up: a leaf or a finished ExprNode is wrapped in an
// Operand, and Node joins two operands into the next expression. Declarations are linked through
// their within and next pointers and enter an expression through DeclarationOperand. The root is
// one file-wide pointer that SetProgramRoot overwrites and ProgramRoot reads.
ExprNode* programRoot = nullptr;

Operand* OperandAt(OperandKind kind, const SourcePlace& place) {
  // The kind says which field the caller must fill next: literal, node, declaration, names or
  // symbol.
  Operand* operand = NewOperand();
  operand->kind = kind;
  operand->line = place.line;
  operand->file = place.file;
  return operand;
}

Operand* LiteralOperand(RV literal, const SourcePlace& place) {
  Operand* operand = OperandAt(OperandLiteral, place);
  operand->literal = literal;
  return operand;
}

}  // namespace

void SetProgramRoot(ExprNode* root) { programRoot = root; }
ExprNode* ProgramRoot() { return programRoot; }

ExprNode* Node(NodeFunction function, Operand* operand1, Operand* operand2) {
  ExprNode* node = NewExprNode();
  node->function = function;
  node->operand1 = operand1;
  node->operand2 = operand2;
  // run and truth are picked once, from the operands as they are now, so both operands must be
  // complete before this call; a later change to them is not picked up.
  node->run = ChooseRun(function, operand1, operand2);
  node->truth = ComparisonTruthOf(function, operand1, operand2);
  // For a lambda, operand1 carries the parameter names and operand2 the body. inFrame becomes true
  // only when MayCapture says no for that body; a null name list has nothing to mark.
  if (function == MakeLambda && operand1->names) operand1->names->inFrame = !MayCapture(operand2);
  return node;
}

Operand* Sub(ExprNode* node, const SourcePlace& place) {
  Operand* operand = OperandAt(OperandSubExpression, place);
  operand->node = node;
  return operand;
}

Operand* DeclarationOperand(Declaration* declaration, const SourcePlace& place) {
  Operand* operand = OperandAt(OperandDeclaration, place);
  operand->declaration = declaration;
  return operand;
}

Operand* ParametersOperand(NameList* names, const SourcePlace& place) {
  Operand* operand = OperandAt(OperandParameters, place);
  operand->names = names;
  return operand;
}

Operand* IntegerOperand(int32_t integer, const SourcePlace& place) {
  return LiteralOperand(MakeInteger(integer), place);
}

Operand* RealOperand(double real, const SourcePlace& place) {
  return LiteralOperand(MakeNumeric(real), place);
}

Operand* HexOperand(char* digits, const SourcePlace& place) {
  Operand* operand = LiteralOperand(MakeInteger(HexToInt(digits)), place);
  Deallocate(digits);
  return operand;
}

Operand* StringOperand(char* text, const SourcePlace& place) {
  Operand* operand = LiteralOperand(MakeString(text), place);
  Deallocate(text);
  return operand;
}

Operand* EmptyTupleOperand(const SourcePlace& place) {
  return LiteralOperand(MakeTuple(), place);
}

Operand* IdentifierOperand(Symbol* symbol, const SourcePlace& place) {
  // The kind is fixed here, so a symbol that becomes a manifest later does not change operands
  // already made.
  Operand* operand =
      OperandAt(symbol->kind == SymbolManifest ? OperandManifest : OperandIdentifier, place);
  operand->symbol = symbol;
  return operand;
}

NameList* NameListOf(Symbol* name) {
  NameList* names = NewNameList();
  AppendName(names, name);
  return names;
}

Declaration* FunctionDeclaration(Symbol* name, NameList* parameters, ExprNode* body,
                                 const SourcePlace& parametersPlace,
                                 const SourcePlace& bodyPlace) {
  ExprNode* lambda =
      Node(MakeLambda, ParametersOperand(parameters, parametersPlace), Sub(body, bodyPlace));
  // The lambda's operand gets the body's place, not the parameters'.
  return NewDeclaration(NameListOf(name), Sub(lambda, bodyPlace));
}

Declaration* SetWithin(Declaration* declaration, Declaration* within) {
  if (declaration->within) CompileTimeError("Within declaration - non-null pointer");
  declaration->within = within;
  return declaration;
}

Declaration* ChainDeclaration(Declaration* declaration, Declaration* chain) {
  if (declaration->next) CompileTimeError("Simultaneous and declaration - non-null pointer");
  // The new declaration goes in front: adding b to chain a gives b, a, and adding c then gives c,
  // b, a. One that already has a next is refused, since overwriting it would drop the rest of its
  // list.
  declaration->next = chain;
  return declaration;
}
