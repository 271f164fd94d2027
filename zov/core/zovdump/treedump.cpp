// The tree dump walks with its own stack, so a deeply nested script cannot exhaust the
// native one.
#include "zov/core/zovdump/treedump.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <variant>
#include <vector>

#include "zov/core/builtinregistry.h"
#include "zov/core/value.h"

namespace {

// One row of the lookup table: FunctionName compares a node's function pointer with function and
// answers name, which points at a string literal and so needs no freeing.
struct NamedFunction {
  NodeFunction function;
  const char* name;
};

// The # operator turns the identifier itself into the printed text, so the row for AddNode is
// {AddNode, "AddNode"}, and renaming a node function changes the dump with it.
#define NAMED(function) {function, #function}
// Holds the node functions that print under their own names. A function that is neither here nor
// registered as a builtin comes out as "?", so a new kind of node needs a row.
constexpr NamedFunction kNodeFunctions[] = {
    NAMED(LetIn), NAMED(MakeLambda), NAMED(ValofNode), NAMED(SequenceNode), NAMED(IfNode),
    NAMED(IfElseNode), NAMED(UnlessNode), NAMED(WhileNode), NAMED(ForToNode), NAMED(ForByNode),
    NAMED(ForEachNode), NAMED(StrOfNode), NAMED(ElseHolder), NAMED(ToInHolder),
    NAMED(ToByHolder), NAMED(ByInHolder), NAMED(AssignNode), NAMED(AddAssignNode),
    NAMED(ResNode), NAMED(ResLvNode), NAMED(CheckVarNode), NAMED(TupleNode), NAMED(AugNode),
    NAMED(AuNode), NAMED(ConditionalNode), NAMED(IdentityNode), NAMED(OrNode), NAMED(BitOrNode),
    NAMED(AndNode), NAMED(BitAndNode), NAMED(NotNode), NAMED(ComplementNode), NAMED(LessNode),
    NAMED(GreaterNode), NAMED(LessEqualNode), NAMED(GreaterEqualNode), NAMED(EqualNode),
    NAMED(NotEqualNode), NAMED(UnsignedLessNode), NAMED(UnsignedGreaterNode),
    NAMED(UnsignedLessEqualNode), NAMED(UnsignedGreaterEqualNode), NAMED(AddNode),
    NAMED(ConcatNode), NAMED(FormatNode), NAMED(UnsignedFormatNode), NAMED(SliceNode),
    NAMED(SubtractNode), NAMED(HasNode), NAMED(SameNode), NAMED(NegateNode),
    NAMED(MultiplyNode), NAMED(DivideNode), NAMED(RemNode), NAMED(ShiftLeftNode),
    NAMED(ShiftRightNode), NAMED(CrossNode), NAMED(DotNode), NAMED(PowerNode), NAMED(CellNode),
    NAMED(TrimNode), NAMED(AtOperator), NAMED(ApplyNode), NAMED(EvalOperandNode),
};
#undef NAMED

// Searches the table from the front, then asks the builtin registry for the keyword. The answer is
// never null, so callers may build a std::string from it directly.
const char* FunctionName(NodeFunction function) {
  for (const NamedFunction& named : kNodeFunctions) {
    if (named.function == function) return named.name;
  }
  const char* keyword = BuiltinKeyword(function);
  return keyword ? keyword : "?";
}

// The length is bounded by the name array, so a name that fills it without a terminating NUL is
// still read correctly.
std::string SymbolName(const Symbol* symbol) {
  return std::string(symbol->name, strnlen(symbol->name, sizeof symbol->name));
}

// to_chars writes the shortest digits that read back as the same double, without a NUL, so the
// text ends at result.ptr. A whole number such as 7 comes out as "7" and gets ".0", which tells it
// from the integer 7. Text with a point, an exponent ("1e+100") or an n ("inf", "nan") stays as it
// is.
std::string RealText(double real) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, real);
  std::string written(text, result.ptr);
  if (written.find_first_of(".en") == std::string::npos) written += ".0";
  return written;
}

// Goes by the stored length and not by a NUL, so a NUL inside the string shows as \x00. The byte
// is taken as unsigned, since a signed char would make bytes from 128 up negative and send them to
// the control character branch; they are copied unchanged.
std::string QuotedText(RV string) {
  std::string quoted = "\"";
  const char* text = StringText(string);
  for (int32_t i = 0, length = StringLength(string); i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c == '\n') {
      // Tested before the general control character case, which would otherwise write \x0A. Either
      // way no raw line break reaches the dump, which must stay one line.
      quoted += "\\n";
    } else if (c < 32) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      quoted += escaped;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

// A tuple literal prints as nil without a look at its elements.
std::string LiteralText(RV literal) {
  switch (literal->type) {
    case NUM_RV: return RealText(NumericOf(literal));
    case REF_RV: return std::to_string(IntegerOf(literal));
    case STRING_RV: return QuotedText(literal);
    case TUPLE_RV: return "nil";
    default: return "?";
  }
}

// With bracketAlways false a single name stands bare, as in "x = 1", while two give "(x, y)". An
// empty list gives "()" in both modes, because its count is not 1.
std::string NamesText(const NameList* names, bool bracketAlways) {
  std::string text;
  for (const NameNode* node = names->first; node; node = node->next) {
    if (!text.empty()) text += ", ";
    text += SymbolName(node->symbol);
  }
  return bracketAlways || names->count != 1 ? "(" + text + ")" : text;
}

// One step of the walk: text to write, or a part of the tree to expand.
using WorkItem = std::variant<std::string, const Operand*, const ExprNode*, const Declaration*>;

// work_ is a stack whose top is the next thing to print. Expand may append to out_ directly only
// because everything that belongs before the current item has already been written; whatever
// follows a nested part must be pushed instead. out_ is not cleared between runs, so a Dumper
// serves one tree.
class Dumper {
 public:
  std::string Run(const ExprNode* root) {
    work_.push_back(root);
    while (!work_.empty()) {
      // The item is moved out before the pop, because Expand pushes onto work_, which can
      // reallocate the vector and would leave a reference to its back dangling.
      WorkItem item = std::move(work_.back());
      work_.pop_back();
      if (auto* text = std::get_if<std::string>(&item)) {
        out_ += *text;
      } else if (auto* operand = std::get_if<const Operand*>(&item)) {
        Expand(*operand);
      } else if (auto* node = std::get_if<const ExprNode*>(&item)) {
        Expand(*node);
      } else {
        Expand(std::get<const Declaration*>(item));
      }
    }
    return out_;
  }

 private:
  // Items are pushed in reverse, since the last pushed is written first.
  void Push(std::initializer_list<WorkItem> items) {
    work_.insert(work_.end(), std::rbegin(items), std::rend(items));
  }

  // An addition of 7 and x pushes five items and prints as AddNode(7, x). A null second operand is
  // left out with its comma, but a null first one is still printed, so a node without operands
  // reads Name(null).
  void Expand(const ExprNode* node) {
    if (!node) {
      out_ += "null";
    } else if (node->function == EvalOperandNode) {
      Push({node->operand1});
    } else if (node->operand2) {
      Push({std::string(FunctionName(node->function)) + "(", node->operand1, std::string(", "),
            node->operand2, std::string(")")});
    } else {
      Push({std::string(FunctionName(node->function)) + "(", node->operand1, std::string(")")});
    }
  }

  void Expand(const Operand* operand) {
    if (!operand) {
      out_ += "null";
      return;
    }
    switch (operand->kind) {
      case OperandIdentifier: out_ += SymbolName(operand->symbol); break;
      case OperandManifest:
        out_ += "{" + SymbolName(operand->symbol) + "=" + std::to_string(operand->symbol->value) + "}";
        break;
      case OperandLiteral: out_ += LiteralText(operand->literal); break;
      // Pushed and not expanded here, so nesting in the script deepens work_ and not the native
      // call stack.
      case OperandSubExpression: Push({operand->node}); break;
      case OperandDeclaration: Push({std::string("<"), operand->declaration, std::string(">")}); break;
      case OperandParameters: out_ += NamesText(operand->names, true); break;
      default: out_ += "?"; break;
    }
  }

  // A declaration and the rest of its and chain.
  void Expand(const Declaration* declaration) {
    // Collected in reading order and then pushed reversed as one batch: x = 1 and y = 2 becomes "x
    // = ", its expression, " and ", "y = ", its expression. The loop covers the whole next chain,
    // so only the head may be pushed as a work item; pushing a later member too would print it
    // twice.
    std::vector<WorkItem> items;
    for (const Declaration* d = declaration; d; d = d->next) {
      if (d != declaration) items.emplace_back(std::string(" and "));
      std::string head = (d->flags & DeclarationRecursive) ? "rec " : "";
      items.emplace_back(head + NamesText(d->names, false) + " = ");
      items.emplace_back(d->expression);
      if (d->within) {
        items.emplace_back(std::string(" within <"));
        // Expanded later as a chain of its own, so its first declaration gets no " and ".
        items.emplace_back(d->within);
        items.emplace_back(std::string(">"));
      }
    }
    work_.insert(work_.end(), items.rbegin(), items.rend());
  }

  std::vector<WorkItem> work_;
  std::string out_;
};

}  // namespace

std::string DumpTree(const ExprNode* root) { return Dumper().Run(root); }
