// Cons cells (two words, car then cdr) and the process-wide tree of interned names built
// from them: one lasting node per distinct text, so a node's address identifies its name.
#pragma once

struct ConsCell {
  void* car;
  void* cdr;
};

ConsCell* Cons(void* car, void* cdr);
// Fatal "car(0)" / "cdr(0)" on a null cell.
void* car(const ConsCell* cell);
void* cdr(const ConsCell* cell);

// Finds the name in the tree under `slot`, or adds it where the search ended. A node is
// cons(copy of name, cons(left, cons(right, null))); names are ordered by their unsigned
// bytes. The tree only grows; it has no lock (the interpreter thread alone uses it).
ConsCell* InternInto(ConsCell** slot, const char* name);
ConsCell* InternName(const char* name);
const char* InternedText(const ConsCell* node);
