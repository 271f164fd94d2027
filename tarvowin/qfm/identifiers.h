// Identifier nodes of the form compiler, and the name-ordered trees that hold them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Names are told apart by their first 64 characters.
constexpr size_t kIdentifierNameSize = 64;

// Kind of a keyword's node (t_reserved).
constexpr int32_t kKindReserved = 56;

struct QfmIdentifier {
  int32_t kind;                     // a node type code
  char name[kIdentifierNameSize];   // NUL-padded; a 64-character name has no terminator
  int32_t offset;                   // a keyword: its token code
  uint32_t flags;                   // a keyword: its continuation flag
};

// A new identifier named by the first 64 characters of name, everything else 0.
QfmIdentifier* NewIdentifier(std::string_view name);

// Names compare byte by byte as signed characters; a name sorts before the longer names
// it begins.
struct SignedNameOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// A tree of identifiers in name order, kept balanced so that a form that names its
// fields in sorted order stays quick.
class IdentifierTree {
 public:
  // The identifier named by the first 64 characters of name, or null.
  QfmIdentifier* Find(std::string_view name) const;
  // Adds the identifier under its name, which is not in the tree yet.
  void Insert(QfmIdentifier* identifier);
  bool empty() const { return nodes_.empty(); }

 private:
  std::map<std::string, QfmIdentifier*, SignedNameOrder> nodes_;
};
