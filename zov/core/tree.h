// The program tree the grammar actions build and the evaluator walks: expression nodes,
// their operands, declarations, name lists and the symbols that identifiers resolve to.
// Every record here is made while compiling, from the plain allocator, and lives until
// the process ends.
#pragma once
#include <cstdint>

struct Value;
using RV = Value*;
struct Operand;

// A node function: every operator, control form and builtin keyword is one. It gets the
// node's two operands (one-argument builtins use the first only) and returns a value.
using NodeFunction = RV (*)(Operand* operand1, Operand* operand2);

// The kind word of a symbol.
enum SymbolKind : int32_t { SymbolIdentifier = 0, SymbolManifest = 6 };

// One entry of the symbol tree: the identity of an identifier at run time, since the
// environment binds symbols, not texts. Names agree when their first 32 characters do.
struct Symbol {
  char name[64];  // NUL-padded; a 64-character name has no terminator
  int32_t kind;   // SymbolKind
  int32_t value;  // a manifest's value
};

// The truth of a relational comparison of two operands, read without making its value.
using ComparisonTruth = bool (*)(Operand* left, Operand* right);

struct ExprNode {
  NodeFunction function;  // what the node is: the grammar's function, its identity
  Operand* operand1;
  Operand* operand2;
  // What EvalNode calls: function itself, or an equivalent chosen when the node was built
  // that reads its operands by the shapes the grammar gave them.
  NodeFunction run;
  // For a relational comparison, its truth for conditions; null for every other node.
  ComparisonTruth truth;
};

enum OperandKind : int32_t {
  OperandIdentifier = 1,     // symbol
  OperandLiteral = 2,        // literal: a compile-time numeric, integer, string or empty tuple
  OperandSubExpression = 3,  // node
  OperandDeclaration = 4,    // declaration; read by LetIn and the loops only
  OperandParameters = 5,     // names; read by MakeLambda only
  OperandManifest = 6,       // symbol, whose value field is the manifest's value
};

struct NameList;
struct Declaration;

struct Operand {
  int32_t kind;  // OperandKind
  union {
    Symbol* symbol;
    RV literal;
    ExprNode* node;
    Declaration* declaration;
    NameList* names;
  };
  int32_t line;      // 1-based line where the operand's text ended
  const char* file;  // the source file it was read from
};

struct NameNode {
  NameNode* next;
  Symbol* symbol;
};

// The names a declaration or a lambda binds, in source order.
struct NameList {
  int32_t count;
  NameNode* first;
  NameNode* last;
  // Set on a lambda's parameters when its body makes no closure: calls bind them in the
  // frame stack.
  bool inFrame;
};

enum DeclarationFlags : int32_t { DeclarationRecursive = 1 };

// One declaration; an `and` chain runs through next from the last declaration written to
// the first.
struct Declaration {
  NameList* names;
  Operand* expression;
  int32_t flags;  // DeclarationFlags
  Declaration* within;
  Declaration* next;
};

// Whether evaluating operand may capture the environment it runs in: it holds a lambda, a
// rec declaration or a within form. Nothing else keeps a binding once its scope ends, so
// a scope whose parts capture nothing may keep its bindings in the frame stack.
bool MayCapture(const Operand* operand);

// Constructors of the records above; operands are stamped with the current source file
// and line.
ExprNode* NewExprNode();
Operand* NewOperand();
NameList* NewNameList();
// Appends a name and answers the new count.
int32_t AppendName(NameList* names, Symbol* symbol);
Declaration* NewDeclaration(NameList* names, Operand* expression);

// Node functions the grammar binds. The evaluator defines them.
RV LetIn(Operand* declarations, Operand* body);
RV MakeLambda(Operand* parameters, Operand* body);
RV ValofNode(Operand* body, Operand* unused);
RV SequenceNode(Operand* first, Operand* rest);
RV IfNode(Operand* condition, Operand* body);
RV IfElseNode(Operand* condition, Operand* branches);
RV UnlessNode(Operand* condition, Operand* body);
RV WhileNode(Operand* condition, Operand* body);
RV ForToNode(Operand* declaration, Operand* limitAndBody);
RV ForByNode(Operand* declaration, Operand* limitAndStep);
RV ForEachNode(Operand* iteration, Operand* body);
RV StrOfNode(Operand* iteration, Operand* body);
// Holders that carry extra operands for the node above them; running one is an error.
RV ElseHolder(Operand* thenBranch, Operand* elseBranch);
RV ToInHolder(Operand* limit, Operand* body);
RV ToByHolder(Operand* limit, Operand* stepAndBody);
RV ByInHolder(Operand* step, Operand* body);
RV AssignNode(Operand* target, Operand* source);
RV AddAssignNode(Operand* target, Operand* source);
RV ResNode(Operand* value, Operand* unused);
RV ResLvNode(Operand* value, Operand* unused);
RV CheckVarNode(Operand* identifier, Operand* unused);
RV TupleNode(Operand* left, Operand* right);
RV AugNode(Operand* tuple, Operand* value);
RV AuNode(Operand* tuple, Operand* value);
RV ConditionalNode(Operand* condition, Operand* branches);
RV IdentityNode(Operand* value, Operand* unused);
RV OrNode(Operand* left, Operand* right);
RV BitOrNode(Operand* left, Operand* right);    // ||
RV AndNode(Operand* left, Operand* right);      // &
RV BitAndNode(Operand* left, Operand* right);   // &&
RV NotNode(Operand* value, Operand* unused);
RV ComplementNode(Operand* value, Operand* unused);  // ~~
RV LessNode(Operand* left, Operand* right);
RV GreaterNode(Operand* left, Operand* right);
RV LessEqualNode(Operand* left, Operand* right);
RV GreaterEqualNode(Operand* left, Operand* right);
RV EqualNode(Operand* left, Operand* right);
RV NotEqualNode(Operand* left, Operand* right);
RV UnsignedLessNode(Operand* left, Operand* right);
RV UnsignedGreaterNode(Operand* left, Operand* right);
RV UnsignedLessEqualNode(Operand* left, Operand* right);
RV UnsignedGreaterEqualNode(Operand* left, Operand* right);
RV AddNode(Operand* left, Operand* right);
RV ConcatNode(Operand* left, Operand* right);          // .
RV FormatNode(Operand* number, Operand* precision);    // :
RV UnsignedFormatNode(Operand* number, Operand* width);  // %:
RV SliceNode(Operand* value, Operand* offsetAndSize);  // !
RV SubtractNode(Operand* left, Operand* right);
RV HasNode(Operand* tuple, Operand* value);
RV SameNode(Operand* left, Operand* right);
RV NegateNode(Operand* value, Operand* unused);
RV MultiplyNode(Operand* left, Operand* right);
RV DivideNode(Operand* left, Operand* right);
RV RemNode(Operand* left, Operand* right);
RV ShiftLeftNode(Operand* left, Operand* right);
RV ShiftRightNode(Operand* left, Operand* right);
RV CrossNode(Operand* left, Operand* right);  // byte 0xD7
RV DotNode(Operand* left, Operand* right);    // byte 0xB7
RV PowerNode(Operand* left, Operand* right);
RV CellNode(Operand* value, Operand* unused);  // $
RV TrimNode(Operand* value, Operand* unused);  // #
RV AtOperator(Operand* application, Operand* key);
RV ApplyNode(Operand* function, Operand* argument);
// The wrapping node around a primary; EvalLValue looks through it to the operand.
RV EvalOperandNode(Operand* primary, Operand* unused);
