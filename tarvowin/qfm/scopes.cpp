// Scope trees and identifier lookup.
#include "tarvowin/qfm/scopes.h"

#include "tarvowin/qfm/compileerror.h"
#include "tarvowin/qfm/source.h"

namespace {

IdentifierTree trees[kScopeDepths];
int32_t depth = 0;

}  // namespace

IdentifierTree& ScopeTree(int32_t level) { return trees[level]; }

int32_t ScopeDepth() { return depth; }

void EnterScope() {
  // Depth 9 is the last index of trees, so the check has to come before the increment.
  if (depth == kScopeDepths - 1) CompileError("?Line %ld, Error %s\n", static_cast<long>(QfmLine()), "Scope nesting too deep");
  ++depth;
}

// Only the depth changes: the tree left behind keeps its names until it is cleared, which
// EndRecord relies on to take over the fields.
void LeaveScope() { --depth; }

void ClearInnerScopes() {
  for (int32_t level = 1; level < kScopeDepths; level++) trees[level].clear();
}

void ResetScopes() {
  ClearInnerScopes();
  depth = 0;
}

QfmIdentifier* LookupIdentifier(IdentifierTree& tree, const char* name, bool insert) {
  QfmIdentifier* identifier = tree.Find(name);
  if (identifier == nullptr && insert) {
    // The new identifier carries the current depth, even when the tree passed in belongs to
    // another one.
    identifier = NewIdentifier(name, depth);
    tree.Insert(identifier);
  }
  return identifier;
}

QfmIdentifier* FindIdentifier(const IdentifierTree& tree, const char* name) { return tree.Find(name); }

QfmIdentifier* FindPredefinedName(const IdentifierTree& tree, const char* name) { return tree.FindByPrefix(name); }
