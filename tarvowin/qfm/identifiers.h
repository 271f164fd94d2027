// Identifier nodes of the form compiler (records, documents, routines, defines, fields,
// keywords and predefined names alike), and the name-ordered trees that hold them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/cons.h"

// Names are told apart by their first 64 characters.
constexpr size_t kIdentifierNameSize = 64;

class IdentifierTree;

struct QfmIdentifier {
  int32_t kind;                    // a node type code: t_undef until defined
  char name[kIdentifierNameSize];  // NUL-padded; a 64-character name has no terminator
  // Bytes in its record (a record: its whole length); for a name that stays t_undef, the
  // current value of the document variable.
  int32_t size;
  int32_t offset;       // byte offset in its record; a keyword: its token code
  int32_t scope;        // the scope depth it was made at
  int32_t decimals;     // of a num field
  int32_t displaySize;  // display width in characters
  uint32_t flags;       // record, field or placement attribute bits; a keyword: its continuation flag
  int32_t spelling;     // the spelling word of the field's last placement
  intptr_t value;       // a define's constant; a predefined name's variable or routine
  const char* description;  // the comment of its defining line; empty when none
  ConsCell* parameters;     // of a document or a routine
  IdentifierTree* fields;   // a record's field tree
  int32_t state;            // of a record or a document
  int32_t recordNumber;     // the record counter when it was defined
  ConsCell* body;           // a record's field list; a document's or a routine's statements
};

// A new identifier named by the first 64 characters of name: kind t_undef, made at depth
// scope, no description, everything else 0.
QfmIdentifier* NewIdentifier(std::string_view name, int32_t scope);
// The identifier's name as text (without the padding).
std::string_view IdentifierName(const QfmIdentifier* identifier);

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
  // The first identifier in name order whose name begins with prefix, or null.
  QfmIdentifier* FindByPrefix(std::string_view prefix) const;
  // Adds the identifier under its name, which is not in the tree yet.
  void Insert(QfmIdentifier* identifier);
  // Calls visit with every identifier in name order.
  void Walk(const std::function<void(QfmIdentifier*)>& visit) const;
  bool empty() const { return nodes_.empty(); }
  void clear() { nodes_.clear(); }

 private:
  std::map<std::string, QfmIdentifier*, SignedNameOrder> nodes_;
};
