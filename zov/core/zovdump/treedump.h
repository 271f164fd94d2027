// A developer's view of a program tree: the tree as one line of text.
//
// A node prints as its function's name with its operands in brackets, Name(a, b); a
// builtin prints as its keyword. The wrapping node around a primary prints as the
// primary itself. Identifiers print as their names, manifests as {NAME=value}, literals
// as 7, 1.5 (reals always with a point), "text" and nil. Declarations print in angle
// brackets as names = expression, an `and` chain joined by " and " from its head, with
// "rec " in front and " within <...>" after where they apply; parameter lists as (a, b).
#pragma once
#include <string>

#include "zov/core/tree.h"

std::string DumpTree(const ExprNode* root);
