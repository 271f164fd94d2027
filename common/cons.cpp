// Cons cells and the interned-name tree.
#include "common/cons.h"

#include "common/failure.h"
#include "common/memory.h"

#include <cstring>

namespace {

// Builds two-word cells from Allocate and links them into an unbalanced binary search tree of
// names. InternName starts at this root, while InternInto works on whatever root slot it is given.
ConsCell* internedNames = nullptr;

ConsCell* CellOf(void* word) { return static_cast<ConsCell*>(word); }

// The left and right slots of a node: car of its cdr, car of its cdr's cdr.
ConsCell** LeftSlot(ConsCell* node) { return reinterpret_cast<ConsCell**>(&CellOf(node->cdr)->car); }
ConsCell** RightSlot(ConsCell* node) { return reinterpret_cast<ConsCell**>(&CellOf(CellOf(node->cdr)->cdr)->car); }

}  // namespace

ConsCell* Cons(void* car, void* cdr) {
  auto* cell = static_cast<ConsCell*>(Allocate(static_cast<int32_t>(sizeof(ConsCell))));
  cell->car = car;
  cell->cdr = cdr;
  return cell;
}

void* car(const ConsCell* cell) {
  if (!cell) FatalError("car(0)");
  return cell->car;
}

void* cdr(const ConsCell* cell) {
  if (!cell) FatalError("cdr(0)");
  return cell->cdr;
}

ConsCell* InternInto(ConsCell** slot, const char* name) {
  // The loop moves the address of a slot, not a node, so the assignment after it links the new
  // node into its parent, or into the root when the tree is empty.
  while (*slot) {
    ConsCell* node = *slot;
    int order = std::strcmp(name, static_cast<const char*>(node->car));
    if (order == 0) return node;
    // Nothing rebalances: names arriving in sorted order form a chain, and each search then walks
    // its length.
    slot = order < 0 ? LeftSlot(node) : RightSlot(node);
  }
  *slot = Cons(StrDup(name), Cons(nullptr, Cons(nullptr, nullptr)));
  return *slot;
}

ConsCell* InternName(const char* name) { return InternInto(&internedNames, name); }

const char* InternedText(const ConsCell* node) { return static_cast<const char*>(car(node)); }
