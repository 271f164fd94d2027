// What the grammar's actions build: nodes, operands, declarations and name lists of the
// program tree, and the literal values of the script.
#pragma once
#include <cstdint>

#include "zov/core/source.h"
#include "zov/core/tree.h"

// The root the start rule stores; null before a compile has succeeded.
void SetProgramRoot(ExprNode* root);
ExprNode* ProgramRoot();

ExprNode* Node(NodeFunction function, Operand* operand1, Operand* operand2);
// An operand of kind sub-expression holding node.
Operand* Sub(ExprNode* node, const SourcePlace& place);
Operand* DeclarationOperand(Declaration* declaration, const SourcePlace& place);
Operand* ParametersOperand(NameList* names, const SourcePlace& place);

// Literal operands. The texts come from the lexer and are freed here.
Operand* IntegerOperand(int32_t integer, const SourcePlace& place);
Operand* RealOperand(double real, const SourcePlace& place);
Operand* HexOperand(char* digits, const SourcePlace& place);
Operand* StringOperand(char* text, const SourcePlace& place);
Operand* EmptyTupleOperand(const SourcePlace& place);
// An identifier, or a manifest when define has made the symbol one by now.
Operand* IdentifierOperand(Symbol* symbol, const SourcePlace& place);

NameList* NameListOf(Symbol* name);
// name parameters = body: a declaration of name bound to a lambda.
Declaration* FunctionDeclaration(Symbol* name, NameList* parameters, ExprNode* body,
                                 const SourcePlace& parametersPlace,
                                 const SourcePlace& bodyPlace);
// declaration `within` within: the declaration, with within as its within part.
Declaration* SetWithin(Declaration* declaration, Declaration* within);
// chain `and` declaration: the declaration, followed by the chain so far.
Declaration* ChainDeclaration(Declaration* declaration, Declaration* chain);
