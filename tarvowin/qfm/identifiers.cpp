// Identifier nodes and their trees. Identifiers are made while the form compiles and live
// until the process ends.
#include "tarvowin/qfm/identifiers.h"

#include <algorithm>
#include <cstring>

#include "common/memory.h"
#include "tarvowin/qfm/formtree.h"

namespace {

// Makes identifiers and keeps them in trees ordered by name. Names are cut to the same length when
// stored and when looked up, so a longer spelling still finds its identifier. The trees hold
// pointers only, and clearing one does not free the identifiers.
std::string_view Significant(std::string_view name) { return name.substr(0, std::min(name.size(), kIdentifierNameSize)); }

}  // namespace

QfmIdentifier* NewIdentifier(std::string_view name, int32_t scope) {
  // The NUL padding of the name and the zeros in the fields not set below come from the allocated
  // memory, so it must be zeroed.
  auto* identifier = static_cast<QfmIdentifier*>(Allocate(sizeof(QfmIdentifier)));
  std::string_view significant = Significant(name);
  std::memcpy(identifier->name, significant.data(), significant.size());
  identifier->kind = t_undef;
  identifier->scope = scope;
  identifier->description = "";
  return identifier;
}

std::string_view IdentifierName(const QfmIdentifier* identifier) {
  return std::string_view(identifier->name, strnlen(identifier->name, kIdentifierNameSize));
}

bool SignedNameOrder::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<signed char>(x) < static_cast<signed char>(y);
  });
}

QfmIdentifier* IdentifierTree::Find(std::string_view name) const {
  auto found = nodes_.find(Significant(name));
  return found == nodes_.end() ? nullptr : found->second;
}

QfmIdentifier* IdentifierTree::FindByPrefix(std::string_view prefix) const {
  prefix = Significant(prefix);
  // A prefix sorts directly before the names it begins, so checking this one candidate is enough.
  // With CUSTNAME and DATE in the tree, "CU" lands on CUSTNAME, while "CZ" lands on DATE and gives
  // null. An empty prefix gives the first identifier.
  auto found = nodes_.lower_bound(prefix);
  if (found == nodes_.end() || found->first.compare(0, prefix.size(), prefix) != 0) return nullptr;
  return found->second;
}

// The key is a copy of the name, so renaming an identifier later does not move it. If the name is
// already present, emplace keeps the old entry.
void IdentifierTree::Insert(QfmIdentifier* identifier) { nodes_.emplace(IdentifierName(identifier), identifier); }

void IdentifierTree::Walk(const std::function<void(QfmIdentifier*)>& visit) const {
  for (const auto& [name, identifier] : nodes_) visit(identifier);
}
