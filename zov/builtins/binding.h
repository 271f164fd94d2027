// How builtin keywords meet their routines: the grammar binds each builtin keyword to its
// routine when the script is compiled.
#pragma once
#include <span>

#include "zov/core/tree.h"

struct BuiltinBinding {
  const char* keyword;
  NodeFunction routine;
};

// The routine of a builtin keyword: the builtin itself, or, for a keyword whose builtin is
// not built yet, a routine that stops the run with "KEYWORD is not available". Null for a
// word that is no builtin keyword.
NodeFunction BuiltinRoutine(const char* keyword);
// The builtin keyword whose routine this is, or null.
const char* BuiltinKeyword(NodeFunction routine);

// The builtins that are built, and the keywords that still stand for "not available".
std::span<const BuiltinBinding> BuiltBuiltins();
std::span<const BuiltinBinding> UnavailableBuiltins();
