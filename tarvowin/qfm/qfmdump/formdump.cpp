// Text dumps of the compiled form.
#include "tarvowin/qfm/qfmdump/formdump.h"

#include <cstring>
#include <string_view>

#include "tarvowin/qfm/clientlists.h"
#include "tarvowin/qfm/formtree.h"
#include "tarvowin/qfm/identifiers.h"
#include "tarvowin/qfm/scopes.h"

namespace {

// How a node type's operands read: e an expression, i an identifier, t a text, n an
// attribute word, l a list of statements or links. Types not listed take expressions.
struct OperandShape {
  int32_t type;
  // One letter per operand, counted from the cell after the node's type; DumpNode reads operands
  // past the end of the string as expressions.
  const char* operands;
};

// The letter decides which type the untyped operand is cast to, so a row must match how the node
// is built. With "ell", a t_if node shows its condition and then two bracketed lists such as [a
// b].
constexpr OperandShape kShapes[] = {
    {t_ident, "ie"},   {t_lv, "ie"},        {t_field, "ieelnn"}, {t_string, "ten"},   {t_view, "nee"},
    {t_rect, "eeen"},  {t_font, "te"},      {t_fontw, "tee"},    {t_retitle, "t"},    {t_sum, "iee"},
    {t_rectyp, "i"},   {t_state, "i"},      {t_fnap, "ieeeeeeee"}, {t_rtap, "ieeeeeeee"}, {t_for, "ieel"},
    {t_if, "ell"},     {t_ass, "ie"},
};

const ConsCell* Next(const ConsCell* cell) { return static_cast<const ConsCell*>(cell->cdr); }

// The node's name: its type's, or for the grammar's codes without one, the word it stands for.
std::string TypeName(int32_t type) {
  switch (type) {
    case t_lv: return "lv";
    case t_width: return "width";
    case t_windowname: return "windowname";
    case t_rightclick: return "rightclick";
    case t_help: return "help";
    default: return NodeTypeName(type);
  }
}

const char* ShapeOf(int32_t type) {
  for (const OperandShape& shape : kShapes)
    if (shape.type == type) return shape.operands;
  return "";
}

std::string Name(const void* identifier) {
  return std::string(IdentifierName(static_cast<const QfmIdentifier*>(identifier)));
}

// The number lies in the pointer word itself, so nothing is dereferenced: 16 gives 0x10. At most
// 0x, eight digits and the terminator are written, 11 of the 16 bytes.
std::string Hex(const void* word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(WordInteger(word)));
  return text;
}

std::string DumpList(const ConsCell* list) {
  std::string text = "[";
  for (; list != nullptr; list = Next(list)) {
    if (text.size() > 1) text += ' ';
    text += DumpNode(static_cast<const ConsCell*>(list->car));
  }
  return text + "]";
}

std::string Operand(char kind, const void* operand) {
  // Null stands for an absent operand or an empty list, which therefore shows as 0 and not as [].
  // An attribute word is let through because null is its value zero, shown as 0x0.
  if (operand == nullptr && kind != 'n') return "0";
  switch (kind) {
    case 'i': return Name(operand);
    case 't': return "\"" + std::string(static_cast<const char*>(operand)) + "\"";
    case 'n': return Hex(operand);
    case 'l': return DumpList(static_cast<const ConsCell*>(operand));
    default: return DumpNode(static_cast<const ConsCell*>(operand));
  }
}

void DumpIdentifier(std::FILE* out, const QfmIdentifier* identifier, const char* indent) {
  std::fprintf(out, "%s%s %s size %d offset %d scope %d decimals %d display %d flags 0x%X record %d state %d",
               indent, NodeTypeName(identifier->kind), Name(identifier).c_str(), identifier->size, identifier->offset,
               identifier->scope, identifier->decimals, identifier->displaySize, identifier->flags,
               identifier->recordNumber, identifier->state);
  if (identifier->flags & 0x4000) std::fprintf(out, " value %d", static_cast<int32_t>(identifier->value));
  if (identifier->description[0] != '\0') std::fprintf(out, " \\%s", identifier->description);
  std::fprintf(out, "\n");
}

void DumpDefinition(std::FILE* out, const QfmIdentifier* identifier) {
  DumpIdentifier(out, identifier, "");
  if (identifier->kind == t_rec) {
    // Each link of a record's body holds an expression, and the field's identifier is that
    // expression's left operand.
    for (const ConsCell* field = identifier->body; field != nullptr; field = Next(field))
      DumpIdentifier(out, static_cast<const QfmIdentifier*>(ExprLeft(static_cast<const ConsCell*>(field->car))), "  ");
    return;
  }
  if (identifier->kind == t_doc) {
    // The document's state number indexes three parallel tables, so it must lie within their
    // bounds.
    const int32_t state = identifier->state;
    std::fprintf(out, "  authority %d maxauth %d setup %d\n", stateTables.authority[state],
                 stateTables.maxAuthority[state], stateTables.setup[state]);
  }
  if (identifier->kind == t_doc || identifier->kind == t_routine) {
    // Collected before printing, so the line appears even with no parameters. A routine's names
    // follow one another, as in a b; a document parameter with null subscript and import shows as
    // (a 0 0).
    std::string parameters;
    // A routine's parameters are identifiers; a document's are (identifier subscript import).
    for (const ConsCell* p = identifier->parameters; p != nullptr; p = Next(p)) {
      if (identifier->kind == t_routine) {
        parameters += " " + Name(p->car);
        continue;
      }
      const auto* parameter = static_cast<const ConsCell*>(p->car);
      parameters += " (" + Name(parameter->car) + " " + Operand('e', Next(parameter)->car) + " " +
                    Operand('t', Next(Next(parameter))->car) + ")";
    }
    std::fprintf(out, "  parameters%s\n", parameters.c_str());
    for (const ConsCell* s = identifier->body; s != nullptr; s = Next(s))
      std::fprintf(out, "  %s\n", DumpNode(static_cast<const ConsCell*>(s->car)).c_str());
  }
}

}  // namespace

// Writes the tree as prefix text by mutual recursion with Operand and DumpList, so the call depth
// follows the nesting of the form. Simple nodes return early as a bare number or name.
std::string DumpNode(const ConsCell* node) {
  if (node == nullptr) return "0";
  const int32_t type = NodeType(node);
  if (type == t_reflit) return std::to_string(ReflitValue(node));
  // The second operand's cell must exist even when it holds nothing: null there gives the bare
  // name, otherwise the node goes on to the bracketed form with name and expression.
  if (type == t_ident && Next(Next(node))->car == nullptr) return Name(Next(node)->car);
  if (type == t_numlit) {
    char text[32];
    // %g keeps six significant digits, so 1234567 shows as 1.23457e+06 and the exact number cannot
    // be read back.
    std::snprintf(text, sizeof text, "%g", *static_cast<const double*>(Next(node)->car));
    return text;
  }
  std::string text = "(" + TypeName(type);
  const char* shape = ShapeOf(type);
  size_t index = 0;
  for (const ConsCell* cell = Next(node); cell != nullptr; cell = Next(cell), index++) {
    const char kind = index < std::strlen(shape) ? shape[index] : 'e';
    text += " " + Operand(kind, cell->car);
  }
  return text + ")";
}

// Depth 0 gets full definitions with fields, parameters and statements; deeper scopes get one line
// per identifier, and an empty depth leaves no heading.
void DumpForm(std::FILE* out) {
  ScopeTree(0).Walk([out](QfmIdentifier* identifier) { DumpDefinition(out, identifier); });
  for (int32_t depth = 1; depth < kScopeDepths; depth++) {
    if (ScopeTree(depth).empty()) continue;
    std::fprintf(out, "depth %d\n", depth);
    ScopeTree(depth).Walk([out](QfmIdentifier* identifier) { DumpIdentifier(out, identifier, "  "); });
  }
}
