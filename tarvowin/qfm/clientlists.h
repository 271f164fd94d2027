// The client's helpers over the common library's list cells: the operands of form
// expression nodes, list length and joining, boxed doubles, named trees that remember
// where a lookup stopped, interned field texts, and a trimming copy.
#pragma once
#include <cstdint>

#include "common/cons.h"

// The operands of an expression node (type, operand 1, operand 2, ...): no checks, the
// caller knows the node's shape.
void* ExprLeft(const ConsCell* node);
void* ExprRight(const ConsCell* node);
void* ExprArg2(const ConsCell* node);
void* ExprArg3(const ConsCell* node);
void* ExprArg4(const ConsCell* node);
void* ExprArg5(const ConsCell* node);

// Cells up to the end of the list; 0 for an empty one.
int32_t ListLength(const ConsCell* list);
// b joined to the end of a (a walked); b when a is empty.
ConsCell* ListAppend(ConsCell* a, ConsCell* b);
// b (not empty) joined to the end of a without walking a: *tail holds a's last cell and is
// moved to b's last cell. b when a is empty.
ConsCell* ListAppendTail(ConsCell* a, ConsCell* b, ConsCell** tail);

// A boxed double, as a real literal's operand points to one.
double* NewDoubleCell(double value);

// A node of a named tree: names that compare smaller go left. A tree is addressed by the
// slot that holds its root.
struct NamedTreeNode {
  NamedTreeNode* left;
  NamedTreeNode* right;
  const char* name;  // not copied
  void* value;
  int32_t extra;
};
// The value stored under the name, or null. Either way the slot where the search stopped
// is remembered (on a miss, the empty slot where the name belongs), process-wide.
void* TreeFind(NamedTreeNode** root, const char* name);
// A new node in the slot the last TreeFind that missed stopped at. Nothing may search any
// named tree in between.
void TreeInsertHere(const char* name, void* value, int32_t extra);

// The interned text of n bytes (at most 1023 are taken) without their trailing blanks:
// equal field texts give the same pointer.
const char* InternedName(const char* bytes, int32_t n);
// Copies n bytes, then overwrites with 0 the trailing bytes that count as blank; the index
// of the last byte kept, or -1 when none is.
int32_t CopyTrim(char* destination, const char* source, int32_t n);
