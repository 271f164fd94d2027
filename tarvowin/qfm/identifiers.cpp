// Identifier nodes and their trees. Identifiers are made once while the form compiles and
// live until the process ends.
#include "tarvowin/qfm/identifiers.h"

#include <algorithm>
#include <cstring>

#include "common/memory.h"

namespace {

std::string_view Significant(std::string_view name) { return name.substr(0, std::min(name.size(), kIdentifierNameSize)); }

std::string_view NameOf(const QfmIdentifier* identifier) {
  return std::string_view(identifier->name, strnlen(identifier->name, kIdentifierNameSize));
}

}  // namespace

QfmIdentifier* NewIdentifier(std::string_view name) {
  auto* identifier = static_cast<QfmIdentifier*>(Allocate(sizeof(QfmIdentifier)));
  std::string_view significant = Significant(name);
  std::memcpy(identifier->name, significant.data(), significant.size());
  return identifier;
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

void IdentifierTree::Insert(QfmIdentifier* identifier) { nodes_.emplace(NameOf(identifier), identifier); }
