// The compiled form as text, for qfmdump: identifiers with their layout and state, and
// statement trees as nested lists of node type names.
#pragma once
#include <cstdio>
#include <string>

#include "common/cons.h"

// A node, "(t_minus (t_minus a b) c)": identifiers by name (a name without a subscript
// stands for its t_ident node), texts quoted, integer literals and other numbers as they
// are, attribute words in hexadecimal, 0 for an operand left out, statement and link lists
// in brackets.
std::string DumpNode(const ConsCell* node);
// Every identifier of the root tree in name order; a record's fields beneath it in
// definition order; a document's or routine's parameters and statements; then the names
// left in the deeper scope trees (the last document's).
void DumpForm(std::FILE* out);
