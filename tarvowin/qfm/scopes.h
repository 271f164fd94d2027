// The ten scope trees of the compiler, by depth: 0 (the root) holds records, documents,
// routines, defines and predefined names; a record compiles its fields at depth 1, a
// document its statements at depth 1 and deeper, and routine parameters and "for"
// variables each open a depth of their own.
#pragma once
#include <cstdint>

#include "tarvowin/qfm/identifiers.h"

constexpr int32_t kScopeDepths = 10;

IdentifierTree& ScopeTree(int32_t depth);
int32_t ScopeDepth();
// One depth deeper; past depth 9 the compile error "Scope nesting too deep".
void EnterScope();
void LeaveScope();
// Empties the trees of depths 1 to 9.
void ClearInnerScopes();
// Empties them and returns to depth 0.
void ResetScopes();

// The identifier named name in the tree; when it is missing and insert is set, a new one
// made at the current depth and added to the tree.
QfmIdentifier* LookupIdentifier(IdentifierTree& tree, const char* name, bool insert);
// The identifier named exactly name in the tree, or null.
QfmIdentifier* FindIdentifier(const IdentifierTree& tree, const char* name);
// The first identifier whose name begins with name (a document asked for by the start of
// its name), or null.
QfmIdentifier* FindPredefinedName(const IdentifierTree& tree, const char* name);
