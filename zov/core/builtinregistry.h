// The builtin registry: which routine each builtin keyword runs. The core's own builtins
// are always there; every other module registers its table while the program starts, so
// a program has the builtins of exactly the modules it links. A builtin keyword that no
// linked module registers runs a routine that stops the run with "KEYWORD is not available".
#pragma once
#include <span>
#include <vector>

#include "zov/core/tree.h"

struct BuiltinBinding {
  const char* keyword;
  NodeFunction routine;
};

// Registers a module's table when it is constructed. A module defines its table and one
// of these at namespace scope, and its CMakeLists names the object with
// zov_builtin_module(), so that every program linking the module keeps it:
//   const BuiltinBinding kStoreBuiltins[] = {
//       {"bopen", BOpenNode},
//       ...
//   };
//   BuiltinModule StoreBuiltinModule(kStoreBuiltins);
class BuiltinModule {
 public:
  explicit BuiltinModule(std::span<const BuiltinBinding> bindings);
};

// The routine of a builtin keyword: the registered builtin, or one of the keyword's own
// that stops the run with "KEYWORD is not available". Null for a word that is no builtin
// keyword.
NodeFunction BuiltinRoutine(const char* keyword);
// The builtin keyword whose routine this is, or null.
const char* BuiltinKeyword(NodeFunction routine);
// Every registered binding: the core's own first, then each module's in turn.
std::vector<BuiltinBinding> RegisteredBuiltins();
