// Constructors of the program tree's records, from the plain allocator.
#include "zov/core/tree.h"

#include "common/memory.h"
#include "zov/core/source.h"

// Allocates the records that make up a program tree and links names into lists. Few fields are set
// here: AppendName reads the last and count of a list that NewNameList leaves untouched, so
// Allocate must hand out zeroed memory.
ExprNode* NewExprNode() { return static_cast<ExprNode*>(Allocate(sizeof(ExprNode))); }

Operand* NewOperand() {
  Operand* operand = static_cast<Operand*>(Allocate(sizeof(Operand)));
  // The place is taken at creation, so an operand must be made while the reader still stands at
  // its text.
  SourcePlace place = CurrentSourcePlace();
  operand->line = place.line;
  operand->file = place.file;
  return operand;
}

NameList* NewNameList() { return static_cast<NameList*>(Allocate(sizeof(NameList))); }

int32_t AppendName(NameList* names, Symbol* symbol) {
  NameNode* node = static_cast<NameNode*>(Allocate(sizeof(NameNode)));
  node->symbol = symbol;
  // Keeping last makes appending constant time; an empty list sets first as well.
  if (names->last) {
    names->last->next = node;
  } else {
    names->first = node;
  }
  names->last = node;
  return ++names->count;
}

Declaration* NewDeclaration(NameList* names, Operand* expression) {
  Declaration* declaration = static_cast<Declaration*>(Allocate(sizeof(Declaration)));
  declaration->names = names;
  declaration->expression = expression;
  return declaration;
}
