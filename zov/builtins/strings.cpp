// String builtins. Each takes its one operand, checks it and makes a new value; the argument
// never changes. Tuple results of stern, last and front share the argument's cells.
#include "zov/builtins/strings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/bufstream.h"
#include "platform/base/cp1252.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

// Works on byte strings and tuples of the interpreter: a routine evaluates its first operand
// itself, ignores the second, and turns the value into a fresh result. A value of the wrong type
// goes to an error that names the script's file and line and does not return, so code after a
// check can rely on the type. Text is read through views that borrow a value's characters, so
// parts of an argument are cut by Substring or SharedSlice, which protect it while the result is
// allocated. Most other text is first built in a std::string, where a collection cannot disturb
// it.
[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

// The view borrows the characters and takes its length from the value, so zero bytes inside the
// text count.
std::string_view TextOf(RV string) { return {StringText(string), static_cast<size_t>(StringLength(string))}; }
RV NewString(std::string_view text) { return MakeStringN(text.data(), static_cast<int32_t>(text.size())); }

// A new string of part of a string's text. Making it may collect: the string is kept until
// the part is copied.
RV Substring(RV string, std::string_view part) {
  Protect(string);
  // NewString finishes before Unprotect1 drops the protection, so the view is still good while it
  // is read.
  return Unprotect1(NewString(part));
}

// A new tuple holding the same cells (Lvs) as elements [from, to) of the argument.
RV SharedSlice(RV tuple, int32_t from, int32_t to) {
  Protect(tuple);
  RV slice = Protect(MakeTuple());
  // The bounds are clamped, so stern of () asks for elements 1 to 0 and gets an empty tuple.
  for (int32_t index = std::max(from, 0); index < std::min(to, TupleOrder(tuple)); index++)
    AugTuple(slice, TupleItem(tuple, index));
  // Two Pops match the two Protects. The slice goes back unprotected, so a caller must protect it
  // before allocating again.
  Pop();
  Pop();
  return slice;
}

RV StringArgument(Operand* operand, const char* message) {
  RV v = EvalOperand(operand);
  if (v->type != STRING_RV) Fail(operand, message);
  return v;
}

RV ConvertCase(Operand* operand, const char* message, uint8_t (*convert)(uint8_t)) {
  RV v = EvalOperand(operand);
  // An undefined value counts as empty text here, where StringArgument would refuse it.
  if (v->type == UNDEF_RV) return MakeString("");
  if (v->type != STRING_RV) Fail(operand, message);
  std::string text(TextOf(v));
  // Bytes above 127 may be negative as char; the cast hands them to convert as 128 to 255.
  for (char& c : text) c = static_cast<char>(convert(static_cast<uint8_t>(c)));
  return NewString(text);
}

// The strings of a tuple, others skipped, with the separator between consecutive strings.
RV Join(RV tuple, std::string_view separator, std::string_view terminator) {
  std::string joined;
  bool first = true;
  for (ElementRef at : ElementsOf(tuple)) {
    RV element = at.Value();
    // Skipping comes before the separator is added, so ("a", 1, "b") joined with a space gives "a
    // b" with one space.
    if (element->type != STRING_RV) continue;
    // A flag is used because an empty first string leaves joined empty yet still needs a separator
    // after it: ("", "b") gives " b".
    if (!first) joined += separator;
    first = false;
    joined += TextOf(element);
    joined += terminator;
  }
  return NewString(joined);
}

// A 2-tuple of strings, or the row's messages.
void TwoStrings(Operand* operand, const char* name, RV& a, RV& b) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != 2)
    ExecError("%s line %d, %s requires tuple of order 2", operand->file, operand->line, name);
  // Neither string is protected here. Callers must finish reading both before they allocate their
  // result.
  a = ItemValue(v, 0);
  b = ItemValue(v, 1);
  if (a->type != STRING_RV || b->type != STRING_RV)
    ExecError("%s line %d, %s expects tuple of format (string_rv, string_rv)", operand->file, operand->line, name);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

RV StemNode(Operand* operand, Operand*) {
  RV v = StringArgument(operand, "stem requires string");
  if (StringLength(v) == 0) Fail(operand, "stem applied to null string");
  return Substring(v, TextOf(v).substr(0, 1));
}

// On a tuple this gives all elements but the first, and () stays (); an empty string is an error
// instead. A string of one character gives "".
RV SternNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type == TUPLE_RV) return SharedSlice(v, 1, AsTuple(v)->order);
  if (v->type != STRING_RV) Fail(operand, "stern requires string");
  if (StringLength(v) == 0) Fail(operand, "stern applied to null string");
  return Substring(v, TextOf(v).substr(1));
}

// The last element comes back inside a tuple of order 1, not as a bare value. An empty tuple is an
// error, but an empty string gives "".
RV LastNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type == TUPLE_RV) {
    int32_t order = AsTuple(v)->order;
    if (order == 0) Fail(operand, "last applied to ()");
    return SharedSlice(v, order - 1, order);
  }
  if (v->type != STRING_RV) Fail(operand, "last requires string or tuple");
  std::string_view text = TextOf(v);
  return Substring(v, text.empty() ? text : text.substr(text.size() - 1));
}

RV FrontNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type == TUPLE_RV) {
    int32_t order = AsTuple(v)->order;
    if (order == 0) Fail(operand, "front applied to ()");
    return SharedSlice(v, 0, order - 1);
  }
  if (v->type != STRING_RV) Fail(operand, "front requires string or tuple");
  std::string_view text = TextOf(v);
  // The empty case is split off because size() - 1 would wrap to a huge unsigned number.
  return Substring(v, text.empty() ? text : text.substr(0, text.size() - 1));
}

RV CharNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) Fail(operand, "char requires ref");
  // Only the low byte is kept: 321 gives 65, the letter A. A low byte of zero, as from 0 or 256,
  // gives the empty string.
  char c = static_cast<char>(IntegerOf(v));
  return MakeStringN(&c, c == 0 ? 0 : 1);
}

RV AsciiNode(Operand* operand, Operand*) {
  RV v = StringArgument(operand, "ascii requires string");
  // The cast keeps codes above 127 positive, in the range 128 to 255.
  return MakeInteger(static_cast<uint8_t>(StringText(v)[0]));
}

RV SpaceNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) Fail(operand, "space requires ref arg");
  // A negative count becomes zero; converted to size_t as it stands, it would ask for an enormous
  // string.
  int32_t count = IntegerOf(v) < 0 ? 0 : IntegerOf(v);
  return NewString(std::string(static_cast<size_t>(count), ' '));
}

RV LengthNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  switch (v->type) {
    case STRING_RV: return MakeInteger(StringLength(v));
    case UNDEF_RV: return MakeInteger(0);
    case FILE_RV: {
      // A closed file value holds no stream: nothing is left to measure.
      BufStream* stream = static_cast<FileValue*>(v)->stream;
      return MakeInteger(stream ? static_cast<int32_t>(stream->size) : 0);
    }
    case FILEMAP_RV: return MakeInteger(static_cast<int32_t>(static_cast<FileMapValue*>(v)->size));
    default:
      if (IsByteType(v->type)) return MakeInteger(AsByte(v)->length);
      // Fail does not return, so control cannot run off the end of the switch.
      Fail(operand, "length requires string|file|filemap|byte");
  }
}

RV BlankNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type == UNDEF_RV) return MakeInteger(1);
  if (v->type != STRING_RV) Fail(operand, "blank requires string");
  // Only the space character is blank: "" and "  " give 1, while a tab gives 0.
  return MakeInteger(TextOf(v).find_first_not_of(' ') == std::string_view::npos ? 1 : 0);
}

RV UpperNode(Operand* operand, Operand*) { return ConvertCase(operand, "upper requires string", platform::Cp1252Upper); }
RV LowerNode(Operand* operand, Operand*) { return ConvertCase(operand, "lower requires string", platform::Cp1252Lower); }

// Spaces are moved to the end, not dropped, so the length stays the same: "a b c" gives "abc"
// followed by two spaces.
RV UnspaceNode(Operand* operand, Operand*) {
  RV v = StringArgument(operand, "nospace requires string");
  std::string text;
  size_t blanks = 0;
  for (char c : TextOf(v)) {
    if (c == ' ')
      blanks++;
    else
      text += c;
  }
  text.append(blanks, ' ');
  return NewString(text);
}

// The empty string gives 1, since no character fails the test. A sign or decimal point gives 0, so
// "-5" is not numeric.
RV IsNumericNode(Operand* operand, Operand*) {
  RV v = StringArgument(operand, "isnumeric requires string");
  for (char c : TextOf(v))
    if (!IsDigit(c)) return MakeInteger(0);
  return MakeInteger(1);
}

// The answer is 1 as soon as one digit is found, whatever surrounds it: "abc1" gives 1 and "abc"
// gives 0.
RV IsAlphanumericNode(Operand* operand, Operand*) {
  RV v = StringArgument(operand, "isalphanumeric requires string");
  for (char c : TextOf(v))
    if (IsDigit(c)) return MakeInteger(1);
  return MakeInteger(0);
}

RV IsSubstringNode(Operand* operand, Operand*) {
  RV text, part;
  TwoStrings(operand, "issubstring", text, part);
  size_t at = TextOf(text).find(TextOf(part));
  // Positions count from 1 so that 0 can mean absent: "ll" in "hello" gives 3. An empty part is
  // found at once and gives 1.
  return MakeInteger(at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1);
}

RV CharCountNode(Operand* operand, Operand*) {
  RV text, character;
  TwoStrings(operand, "charcount", text, character);
  if (StringLength(character) != 1) Fail(operand, "charcount expects 2nd arguement to be 1 character in length");
  int32_t count = 0;
  for (char c : TextOf(text)) count += c == StringText(character)[0];
  return MakeInteger(count);
}

RV HexNode(Operand* operand, Operand*) {
  int32_t value = Argument<REF_RV>(operand, "hex");
  static const char kDigits[] = "0123456789ABCDEF";
  // Only the low eight bits are shown, high digit first: 255 gives "FF" and 300, whose low byte is
  // 44, gives "2C".
  char text[2] = {kDigits[(value >> 4) & 15], kDigits[value & 15]};
  return MakeStringN(text, 2);
}

// Looks for "--" followed by the boundary and gives the zero-based position two bytes past it.
// From 0 in "--XY\r\nabc" with "XY", the match at 0 gives 0 + 2 + 4 = 6, where "abc" begins.
RV NextPartNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != 3) Fail(operand, "nextpart requires 3-tuple");
  RV position = ItemValue(v, 0), text = ItemValue(v, 1), boundary = ItemValue(v, 2);
  if (position->type != REF_RV) Fail(operand, "nextpart 1st arg not ref");
  if (text->type != STRING_RV) Fail(operand, "nextpart 2nd arg not string");
  if (boundary->type != STRING_RV) Fail(operand, "nextpart 3rd arg not string");
  std::string_view body = TextOf(text), mark = TextOf(boundary);
  // A negative position starts at the beginning.
  int64_t i = IntegerOf(position) < 0 ? 0 : IntegerOf(position);
  // Signed arithmetic lets a body shorter than the boundary give a negative end, so the loop does
  // not run. Stopping below end also keeps i + 1 in range and the returned position inside the
  // body.
  int64_t end = static_cast<int64_t>(body.size()) - static_cast<int64_t>(mark.size()) - 4;
  while (i < end) {
    if (body[i] == '-' && body[i + 1] == '-') {
      if (body.substr(static_cast<size_t>(i) + 2, mark.size()) == mark)
        return MakeInteger(static_cast<int32_t>(i + static_cast<int64_t>(mark.size()) + 4));
      i += 3;
    } else {
      i++;
    }
  }
  // Zero is free to mean not found, because a match gives at least 4.
  return MakeInteger(0);
}

RV CatNode(Operand* operand, Operand*) { return Join(Argument<TUPLE_RV>(operand, "cat"), "", ""); }
RV CatsNode(Operand* operand, Operand*) { return Join(Argument<TUPLE_RV>(operand, "cats"), " ", ""); }
// The line break follows each string, the last included: ("a", "b") gives "a\r\nb\r\n".
RV CatlNode(Operand* operand, Operand*) { return Join(Argument<TUPLE_RV>(operand, "catl"), "", "\r\n"); }

RV CatcNode(Operand* operand, Operand*) {
  auto [arguments, parts, separator] = Arguments<TUPLE_RV, STRING_RV>(operand, "cats");
  return Join(parts, separator, "");
}

// Leading white is dropped, inner runs become one space, and trailing white goes: "  a\t\nb "
// gives "a b".
RV HtsNode(Operand* operand, Operand*) {
  enum { kLeading, kText, kWhite } state = kLeading;
  std::string folded;
  for (char c : Argument<STRING_RV>(operand, "hts")) {
    // Control characters count as white too. Without the cast, bytes above 127 could be negative
    // and pass as white.
    bool white = static_cast<uint8_t>(c) <= 32;
    if (state == kText) {
      folded += white ? ' ' : c;
      if (white) state = kWhite;
    } else if (!white) {
      folded += c;
      state = kText;
    }
  }
  // One pop is enough, since a run of white adds a single space.
  if (!folded.empty() && folded.back() == ' ') folded.pop_back();
  return NewString(folded);
}

RV KeyformNode(Operand* operand, Operand*) {
  std::string key;
  for (char c : Argument<STRING_RV>(operand, "keyform")) {
    // Raising the case first lets the filter below test one range of letters: "Route 66b" gives
    // "ROUTE B".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == ' ' || (c >= 'A' && c <= 'Z')) key += c;
  }
  return NewString(key);
}

RV XmltagNode(Operand* operand, Operand*) {
  std::string name;
  for (char c : Argument<STRING_RV>(operand, "xmltag")) {
    // The limit counts characters kept, not characters read.
    if (name.size() == 1023) break;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '-' || c == '.' || c == '_')
      name += c;
  }
  return NewString(name);
}
