// The symbol tree, kept balanced: scripts often name their variables in sorted order,
// which would make an unbalanced tree quadratic.
#include "zov/core/symbols.h"

#include <cstring>
#include <map>
#include <string>

#include "common/memory.h"
#include "zov/core/compileerror.h"

namespace {

constexpr size_t kSignificantLength = 32;

// Never destroyed: symbols live until the process ends, and a manifest that the program
// tree never names is reached only through here.
std::map<std::string, Symbol*>& Tree() {
  static auto* tree = new std::map<std::string, Symbol*>;
  return *tree;
}

}  // namespace

Symbol* FindSymbol(const char* name, bool insert) {
  std::string key(name, strnlen(name, kSignificantLength));
  auto& tree = Tree();
  auto found = tree.find(key);
  if (found != tree.end()) return found->second;
  if (!insert) return nullptr;
  Symbol* symbol = static_cast<Symbol*>(Allocate(sizeof(Symbol)));
  memcpy(symbol->name, name, strnlen(name, sizeof symbol->name));
  symbol->kind = SymbolIdentifier;
  tree.emplace(std::move(key), symbol);
  return symbol;
}

void DefineManifest(Symbol* symbol, int32_t value) {
  if (symbol->kind == SymbolManifest) {
    CompileTimeError("Manifest %.64s redefined", symbol->name);
  }
  symbol->kind = SymbolManifest;
  symbol->value = value;
}

bool IsManifest(const char* name) { return FindSymbol(name, true)->kind == SymbolManifest; }

int32_t ManifestValue(const char* name) {
  Symbol* symbol = FindSymbol(name, true);
  return symbol->kind == SymbolManifest ? symbol->value : 0;
}
