// checkvar, sort, the trim "#", number formatting ":" and "%:", rem, shifts and slices.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/arith.h"
#include "zov/core/compare.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Runs the format twice: a first pass with no buffer only measures, then the text is sized and the
// second pass writes it. The first pass uses up its argument list, hence the copy. A failed
// measurement counts as length 0 and gives an empty text.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int needed = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
  // The extra byte is for the terminator, which lands on the one std::string already keeps after
  // its last character.
  vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

RV NewString(const std::string& text) { return MakeStringN(text.data(), static_cast<int32_t>(text.size())); }

// The kind of values a tuple holds when stable sorting with CompareValues gives what
// inserting into the search tree gives: no comparison can fail and the order is a true
// ordering (no undef, no NaN). Answers the type code when every element has the same
// one, NUM_RV for a mix of numerics, integers and integer64s, and 0 for anything else.
int32_t OneSortKind(RV tuple) {
  // kind is the group seen so far, with the three numeric types folded into NUM_RV; sameType is
  // the exact type until two differ. For (1, 2.5, 3) it goes REF_RV, then NUM_RV, and stays there.
  // An empty tuple leaves it 0, so SortNode sends it to TreeSort, which copes with no elements.
  int32_t kind = 0;
  int32_t sameType = 0;
  for (ElementRef element : ElementsOf(tuple)) {
    RV v = element.Value();
    int32_t type = v->type;
    if (type == NUM_RV && std::isnan(NumericOf(v))) return 0;
    int32_t group = (type == NUM_RV || type == REF_RV || type == I64_RV) ? NUM_RV : type;
    if (group != NUM_RV && group != STRING_RV && group != DATE_RV && group != TIME_RV) return 0;
    if (kind && group != kind) return 0;
    if (!kind) sameType = type;
    if (type != sameType) sameType = NUM_RV;
    kind = group;
  }
  return sameType;
}

// Strictly less: equal values answer false, which both the stable sort and the tree's go-right
// rule depend on.
bool Below(Lv a, Lv b) { return CompareValues(a->held, b->held, "sort", 0) < 0; }

// Stable sort on a key read once from each element's value, ordered as CompareValues
// orders values of that one type; the comparisons then touch no value blocks.
template <typename Key, typename KeyOf, typename Less>
void SortByKey(std::vector<Lv>& ordered, KeyOf keyOf, Less less) {
  std::vector<std::pair<Key, Lv>> keyed;
  keyed.reserve(ordered.size());
  for (Lv lv : ordered) keyed.push_back({keyOf(lv->held), lv});
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
  // The cells themselves are reordered, not the values in them.
  for (size_t i = 0; i < keyed.size(); i++) ordered[i] = keyed[i].second;
}

void SortOneKind(std::vector<Lv>& ordered, int32_t type) {
  switch (type) {
    case REF_RV:
    case TIME_RV: SortByKey<int32_t>(ordered, IntegerOf, std::less<int32_t>()); return;
    case DATE_RV:
      // Dates compare as unsigned, so a stored value with the top bit set sorts after the others,
      // where the signed comparison used for integers and times would put it first.
      SortByKey<uint32_t>(ordered, [](RV v) { return static_cast<uint32_t>(IntegerOf(v)); }, std::less<uint32_t>());
      return;
    case I64_RV: SortByKey<int64_t>(ordered, Integer64Of, std::less<int64_t>()); return;
    case STRING_RV:
      // The keys point into the string values. That holds because SortNode keeps the source tuple
      // protected and nothing makes a value while the sort runs.
      SortByKey<const char*>(ordered, [](RV v) -> const char* { return StringText(v); },
                             [](const char* a, const char* b) { return strcmp(a, b) < 0; });
      return;
    default:  // NUM_RV: numerics alone, or numerics mixed with integers
      // NUM_RV stands for two cases, so the elements are checked again. Only when all are numerics
      // can they be read as double keys; a mix goes through CompareValues. OneSortKind has already
      // turned away NaN, which would break the ordering std::less needs.
      if (std::all_of(ordered.begin(), ordered.end(), [](Lv lv) { return lv->held->type == NUM_RV; })) {
        SortByKey<double>(ordered, NumericOf, std::less<double>());
        return;
      }
      std::stable_sort(ordered.begin(), ordered.end(), Below);
  }
}

// Inserts every element in order into an unbalanced search tree (equal values go right,
// so the order is stable), then walks it in order. Both steps are loops.
std::vector<Lv> TreeSort(RV tuple) {
  struct Node {
    // Children are indexes, with -1 for none, because the vector may move its nodes as it grows.
    int32_t left = -1, right = -1;
    Lv lv;
  };
  std::vector<Node> nodes;
  for (ElementRef element : ElementsOf(tuple)) {
    Node node;
    node.lv = element.Cell();
    nodes.push_back(node);
    int32_t added = static_cast<int32_t>(nodes.size()) - 1;
    if (added == 0) continue;
    int32_t at = 0;
    while (true) {
      // A reference into the vector, so assigning it links the new node in place. The node was
      // pushed before the descent began, and nothing may be pushed while the reference is in use.
      int32_t& next = Below(node.lv, nodes[at].lv) ? nodes[at].left : nodes[at].right;
      if (next < 0) {
        next = added;
        break;
      }
      at = next;
    }
  }
  std::vector<Lv> ordered;
  // Nodes whose left side is being walked; each is emitted once that side is done, before its
  // right side.
  std::vector<int32_t> pending;
  int32_t at = nodes.empty() ? -1 : 0;
  while (at >= 0 || !pending.empty()) {
    while (at >= 0) {
      pending.push_back(at);
      at = nodes[at].left;
    }
    at = pending.back();
    pending.pop_back();
    ordered.push_back(nodes[at].lv);
    at = nodes[at].right;
  }
  return ordered;
}

// Operands of ":" and "%:": the value and either a single integer or a 2-tuple.
struct FormatSpec {
  bool tuple;
  int32_t width;
  // A single integer is stored here with width 0, also for "%:", where it means the width.
  int32_t precision;
};

// 10 gives {false, 0, 10} and (8, 2) gives {true, 8, 2}. When the second item need not be an
// integer, any other type there reads as 0. On false, out is left unset.
bool ReadSpec(RV spec, FormatSpec& out, bool secondMustBeInteger) {
  if (spec->type == REF_RV) {
    out = {false, 0, IntegerOf(spec)};
    return true;
  }
  if (spec->type != TUPLE_RV || AsTuple(spec)->order != 2) return false;
  RV w = ItemValue(spec, 0);
  RV p = ItemValue(spec, 1);
  if (w->type != REF_RV || (secondMustBeInteger && p->type != REF_RV)) return false;
  out = {true, IntegerOf(w), p->type == REF_RV ? IntegerOf(p) : 0};
  return true;
}

std::string Blanks(int32_t width) {
  // A negative width, which in printf means left-justified, gives as many blanks as its size. It
  // is widened before negation because the lowest int32_t has no positive counterpart.
  return std::string(static_cast<size_t>(width < 0 ? -static_cast<int64_t>(width) : width), ' ');
}

// Always gives size bytes, with zeros where the source has none: length 10, offset 8, size 4
// copies two bytes and leaves two zeros. The offset test also keeps length - offset from wrapping.
// size must not be negative.
RV SliceBytes(const uint8_t* data, uint32_t length, uint32_t offset, int32_t size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  if (offset < length) {
    size_t available = std::min<size_t>(length - offset, static_cast<size_t>(size));
    memcpy(bytes.data(), data + offset, available);
  }
  return MakeByte(bytes.data(), size);
}

}  // namespace

// Answers (name, cell identity, value), or an empty tuple when the operand is not a plain
// identifier.
RV CheckVarNode(Operand* operand, Operand*) {
  RV result = Protect(MakeTuple());
  if (operand->kind == OperandSubExpression && operand->node->function == EvalOperandNode)
    operand = operand->node->operand1;
  if (operand->kind != OperandIdentifier) return Unprotect1(result);
  Symbol* symbol = operand->symbol;
  AppendValue(result, MakeString(symbol->name));
  Binding* binding = FindBinding(symbol);
  if (!binding) ExecError("%s line %d, checkvar - Undefined identifier %s", operand->file, operand->line, symbol->name);
  // The hand-out comes before the identity is taken, since it may move the cell out of the frame
  // stack; the identity is then that of the cell which outlives the scope.
  AppendValue(result, MakeInteger(LvIdentity(HandOutCell(binding))));
  AppendValue(result, EvalOperand(operand));
  return Unprotect1(result);
}

RV SortNode(Operand* operand, Operand*) {
  RV tuple = EvalOperand(operand);
  if (tuple->type != TUPLE_RV) ExecError("%s line %d, sort requires a tuple", operand->file, operand->line);
  Protect(tuple);
  std::vector<Lv> ordered;
  if (int32_t kind = OneSortKind(tuple)) {
    ordered.reserve(static_cast<size_t>(AsTuple(tuple)->order));
    for (ElementRef element : ElementsOf(tuple)) ordered.push_back(element.Cell());
    SortOneKind(ordered, kind);
  } else {
    ordered = TreeSort(tuple);
  }
  // The cells stay held by the protected source tuple while the result grows.
  RV result = Protect(MakeTupleWithRoom(static_cast<int32_t>(ordered.size())));
  for (Lv lv : ordered) AppendPassed(result, lv);
  return Unprotect2(result);
}

RV TrimNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type == UNDEF_RV) return MakeString("");
  if (v->type != STRING_RV) ExecError("%s line %d, # requires string or undef", operand->file, operand->line);
  const char* text = StringText(v);
  size_t end = 0;
  // Only the tail is trimmed: two blanks, "ab" and a tab give end 4, so the leading blanks stay.
  // The unsigned cast makes bytes from 128 up count as text.
  for (size_t i = 0; text[i]; i++)
    if (static_cast<unsigned char>(text[i]) > 32) end = i + 1;
  // Making the result may collect: the string is kept until its text is copied.
  Protect(v);
  return Unprotect1(MakeStringN(text, static_cast<int32_t>(end)));
}

RV FormatNode(Operand* number, Operand* precision) {
  // The value is protected while the second operand is evaluated, which may collect. After the Pop
  // no value is made until the text is complete, so both can still be read.
  RV v = Protect(EvalOperand(number));
  RV specValue = EvalOperand(precision);
  Pop();
  FormatSpec spec;
  bool valueOk = v->type == NUM_RV || v->type == REF_RV || v->type == I64_RV;
  if (!valueOk || !ReadSpec(specValue, spec, true))
    ExecError("%s line %d, : require num|ref : 2-tuple", number->file, number->line);
  if (spec.precision < 0)
    ExecError("%s line %d, : negative precision %d", precision->file, precision->line, spec.precision);
  std::string text = spec.tuple ? Blanks(spec.width) : "";
  // Zero is shown as blanks, or as an empty string without a tuple. Numerics at or below a tenth
  // of the last printed digit count as zero: with precision 2, 0.0005 is blank but 0.004 prints
  // 0.00. The negated comparison puts NaN on the blank side too.
  bool zero = v->type == NUM_RV ? !(std::fabs(NumericOf(v)) > 0.1 / std::pow(10.0, spec.precision))
                                : (v->type == REF_RV ? IntegerOf(v) == 0 : Integer64Of(v) == 0);
  if (zero) return NewString(text);
  int32_t width = spec.tuple ? spec.width : 0;
  // For an integer conversion the precision is the least number of digits, so with (6, 3) an
  // integer64 7 gives "   007", while an integer 7 goes through double and gives " 7.000".
  if (v->type == I64_RV)
    text = Format("%*.*" PRId64, width, spec.precision, Integer64Of(v));
  else
    text = Format("%*.*f", width, spec.precision, ToDouble(v));
  return NewString(text);
}

RV UnsignedFormatNode(Operand* number, Operand* widthOperand) {
  RV v = Protect(EvalOperand(number));
  RV specValue = EvalOperand(widthOperand);
  Pop();
  FormatSpec spec;
  bool ok = ReadSpec(specValue, spec, false);
  if (ok && !spec.tuple) ok = v->type == NUM_RV || v->type == REF_RV || v->type == I64_RV;
  // The tuple form takes only integers; the single-width form also takes numerics and integer64s.
  if (ok && spec.tuple) ok = v->type == REF_RV;
  if (!ok) ExecError("%s line %d, %%: require ref %%: 2-tuple", number->file, number->line);
  int32_t width = spec.tuple ? spec.width : spec.precision;
  // Zero keeps this text: blanks for a tuple, but an empty string for a single width, whatever
  // that width is.
  std::string text = spec.tuple ? Blanks(width) : "";
  if (v->type == I64_RV) {
    if (Integer64Of(v) != 0) text = Format("%*" PRId64, width, Integer64Of(v));
  } else {
    int32_t integer = v->type == NUM_RV ? DoubleToInt32(NumericOf(v)) : IntegerOf(v);
    // The bits are printed as unsigned, so -1 gives 4294967295; the integer64 branch keeps the
    // sign.
    if (integer != 0) text = Format("%*u", width, static_cast<uint32_t>(integer));
  }
  return NewString(text);
}

RV RemNode(Operand* left, Operand* right) {
  RV a = Protect(EvalOperand(left));
  RV b = EvalOperand(right);
  Pop();
  if (a->type != REF_RV || b->type != REF_RV)
    ExecError("%s line %d, Invalid type for rem, %d", left->file, left->line, a->type);
  if (IntegerOf(b) == 0) ExecError("%s line %d, division by zero", right->file, right->line);
  return MakeInteger(WrapRem(IntegerOf(a), IntegerOf(b)));
}

RV ShiftLeftNode(Operand* left, Operand* right) {
  RV a = Protect(EvalOperand(left));
  RV b = EvalOperand(right);
  Pop();
  if (a->type != REF_RV) ExecError("%s line %d, Invalid type for lshift, %d", left->file, left->line, a->type);
  if (b->type != REF_RV) return UnitValue;
  // Shifted as unsigned so bits may run into or past the sign bit. Only the low five bits of the
  // count are used: 33 shifts by 1 and -1 by 31.
  return MakeInteger(static_cast<int32_t>(static_cast<uint32_t>(IntegerOf(a)) << (IntegerOf(b) & 31)));
}

RV ShiftRightNode(Operand* left, Operand* right) {
  RV a = Protect(EvalOperand(left));
  RV b = EvalOperand(right);
  Pop();
  if (a->type != REF_RV) ExecError("%s line %d, Invalid type for rshift, %d", left->file, left->line, a->type);
  // A count that is not an integer answers the unit value instead of raising an error.
  if (b->type != REF_RV) return UnitValue;
  // The sign is kept: -8 shifted by 1 gives -4.
  return MakeInteger(IntegerOf(a) >> (IntegerOf(b) & 31));
}

RV SliceNode(Operand* value, Operand* offsetAndSize) {
  RV v = Protect(EvalOperand(value));
  RV range = EvalOperand(offsetAndSize);
  Pop();
  if (range->type != TUPLE_RV || AsTuple(range)->order != 2)
    ExecError("%s line %d, ! operator requires string | byte | filemap ! (ref, ref)", value->file, value->line);
  RV offsetValue = ItemValue(range, 0);
  RV sizeValue = ItemValue(range, 1);
  if (offsetValue->type != REF_RV || sizeValue->type != REF_RV)
    ExecError("%s line %d, 2nd operand to ! must be (ref, ref)", value->file, value->line);
  // A negative offset becomes a very large one, beyond the end of the data, so the result is all
  // padding.
  auto offset = static_cast<uint32_t>(IntegerOf(offsetValue));
  int32_t size = IntegerOf(sizeValue);
  // Must come before the buffers are made, where a negative size would turn into a huge size_t.
  if (size < 0) ExecError("%s line %d, ! operator size %d", value->file, value->line, size);
  Protect(v);
  RV result;
  if (v->type == STRING_RV) {
    // Strings are padded with blanks, the other types with zero bytes: "abc" ! (1, 4) gives "bc"
    // and two blanks.
    std::string text(static_cast<size_t>(size), ' ');
    auto length = static_cast<uint32_t>(StringLength(v));
    if (offset < length)
      memcpy(text.data(), StringText(v) + offset, std::min<size_t>(length - offset, static_cast<size_t>(size)));
    result = NewString(text);
  } else if (v->type == BYTE_RV || v->type == SHAREDMEMORY_RV) {
    result = SliceBytes(AsByte(v)->data, static_cast<uint32_t>(AsByte(v)->length), offset, size);
  } else if (v->type == FILEMAP_RV) {
    auto* map = static_cast<FileMapValue*>(v);
    result = SliceBytes(static_cast<const uint8_t*>(map->view), map->size, offset, size);
  } else {
    ExecError("%s line %d, ! operator left arg invalid type %s", value->file, value->line, TypeName(v->type));
  }
  return Unprotect1(result);
}
