// List cells, named trees and interned texts of the client. A byte counts as blank when,
// read as a signed 8-bit value, it is at most 32: blanks, control characters and every
// byte of 128 and above.
#include "tarvowin/qfm/clientlists.h"

#include <algorithm>
#include <cstring>

#include "common/memory.h"

namespace {

// Walks and joins cons lists, keeps unbalanced binary trees ordered by strcmp, and trims field
// texts of trailing blanks before interning or copying them. Insertion into a tree takes two
// steps: TreeFind leaves the slot where it stopped in rememberedSlot, and TreeInsertHere fills
// that slot. The two share this one variable across all trees, so they must run as a pair.
constexpr int32_t kInternLimit = 1023;

NamedTreeNode** rememberedSlot = nullptr;

// The signed cast matters: byte 0xE9 reads as -23 and so counts as blank.
bool IsBlankByte(char c) { return static_cast<signed char>(c) <= ' '; }

// Index 0 is the type, so operand n is n cells along. A node with fewer cells would be walked past
// its end.
void* Operand(const ConsCell* node, int32_t index) {
  for (int32_t i = 0; i < index; i++) node = static_cast<const ConsCell*>(node->cdr);
  return node->car;
}

}  // namespace

void* ExprLeft(const ConsCell* node) { return Operand(node, 1); }
void* ExprRight(const ConsCell* node) { return Operand(node, 2); }
void* ExprArg2(const ConsCell* node) { return Operand(node, 3); }
void* ExprArg3(const ConsCell* node) { return Operand(node, 4); }
void* ExprArg4(const ConsCell* node) { return Operand(node, 5); }
void* ExprArg5(const ConsCell* node) { return Operand(node, 6); }

int32_t ListLength(const ConsCell* list) {
  int32_t length = 0;
  for (; list != nullptr; list = static_cast<const ConsCell*>(list->cdr)) length++;
  return length;
}

ConsCell* ListAppend(ConsCell* a, ConsCell* b) {
  if (a == nullptr) return b;
  ConsCell* last = a;
  while (last->cdr != nullptr) last = static_cast<ConsCell*>(last->cdr);
  last->cdr = b;
  return a;
}

ConsCell* ListAppendTail(ConsCell* a, ConsCell* b, ConsCell** tail) {
  ConsCell* last = b;
  while (last->cdr != nullptr) last = static_cast<ConsCell*>(last->cdr);
  // *tail is read only when a has cells, so it may be unset for an empty list.
  if (a != nullptr) (*tail)->cdr = b;
  *tail = last;
  return a != nullptr ? a : b;
}

double* NewDoubleCell(double value) {
  auto* cell = static_cast<double*>(Allocate(sizeof(double)));
  *cell = value;
  return cell;
}

void* TreeFind(NamedTreeNode** root, const char* name) {
  // Holds the address of a link, not a node, so a new node can be hung there without knowing its
  // parent, even at the root.
  NamedTreeNode** slot = root;
  while (*slot != nullptr) {
    int order = std::strcmp(name, (*slot)->name);
    if (order == 0) break;
    slot = order < 0 ? &(*slot)->left : &(*slot)->right;
  }
  rememberedSlot = slot;
  return *slot != nullptr ? (*slot)->value : nullptr;
}

// Overwrites the link, so after a search that hit, the node found would drop out of the tree with
// its children.
void TreeInsertHere(const char* name, void* value, int32_t extra) {
  auto* node = static_cast<NamedTreeNode*>(Allocate(sizeof(NamedTreeNode)));
  *node = {nullptr, nullptr, name, value, extra};
  *rememberedSlot = node;
}

const char* InternedName(const char* bytes, int32_t n) {
  char text[kInternLimit + 1];
  // A negative n counts as 0, and the limit leaves room for the terminating zero.
  int32_t length = std::clamp(n, 0, kInternLimit);
  std::memcpy(text, bytes, static_cast<size_t>(length));
  while (length > 0 && IsBlankByte(text[length - 1])) length--;
  text[length] = '\0';
  return InternedText(InternName(text));
}

int32_t CopyTrim(char* destination, const char* source, int32_t n) {
  // No zero is added after the text: "ab" plus two blanks becomes "ab" and two zeros, but four
  // full bytes stay unterminated.
  std::memcpy(destination, source, static_cast<size_t>(std::max(n, 0)));
  int32_t last = n - 1;
  while (last >= 0 && IsBlankByte(destination[last])) destination[last--] = '\0';
  return last;
}
