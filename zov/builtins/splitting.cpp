// String splitting and substitution. Each splitter has its own white space, quoting and
// empty-field rules; every result element is a new string in its own cell.
#include "zov/builtins/splitting.h"

#include <string>
#include <string_view>
#include <vector>

#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

constexpr size_t kCsvFieldLimit = 4094;

// Being noreturn, it lets callers go on to use a value right after the type check, with no else
// branch.
[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

// The view borrows the string's bytes and keeps nothing alive, so it must not be used after a
// collection could have freed an unprotected string.
std::string_view TextOf(RV string) { return {StringText(string), static_cast<size_t>(StringLength(string))}; }
RV NewString(std::string_view text) { return MakeStringN(text.data(), static_cast<int32_t>(text.size())); }

// The tuple is protected because each new string may trigger a collection. The fields are copies
// owned by the vector, so the source string may be collected meanwhile.
RV StringsTuple(const std::vector<std::string>& fields) {
  RV tuple = Protect(MakeTuple());
  for (const std::string& field : fields) AppendValue(tuple, NewString(field));
  return Unprotect1(tuple);
}

// The value behind the returned view is unprotected; the splitters therefore finish reading it
// before StringsTuple makes the first new cell.
std::string_view StringArgument(Operand* operand, const char* message) {
  RV v = EvalOperand(operand);
  if (v->type != STRING_RV) Fail(operand, message);
  return TextOf(v);
}

bool IsWordCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsWhite(char c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// Moves a non-empty buffer into the fields.
void EmitIfAny(std::vector<std::string>& fields, std::string& buffer) {
  if (!buffer.empty()) fields.push_back(std::move(buffer));
  // A moved-from string has unspecified content, so it is cleared before being filled again.
  buffer.clear();
}

}  // namespace

// Runs of ASCII letters and digits become words, and any other non-white byte becomes a field of
// its own: "it's 5" gives "it", "'", "s", "5". A multi-byte character is thus cut into single
// bytes.
RV WordsNode(Operand* operand, Operand*) {
  std::string_view text = StringArgument(operand, "words requires string");
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    if (IsWhite(text[i])) {
      i++;
    } else if (IsWordCharacter(text[i])) {
      size_t start = i;
      while (i < text.size() && IsWordCharacter(text[i])) i++;
      words.emplace_back(text.substr(start, i - start));
    } else {
      words.emplace_back(1, text[i++]);
    }
  }
  return StringsTuple(words);
}

// White space inside double quotes is kept and the quotes are dropped. An opening quote does not
// end the current field, but a closing one does: ab"c d"e gives "abc d" and "e".
RV WhitesplitNode(Operand* operand, Operand*) {
  std::string_view text = StringArgument(operand, "whitesplit requires string");
  std::vector<std::string> fields;
  std::string buffer;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      if (quoted) {
        // Pushed even when empty, so "" in the text yields an empty field; unquoted white space
        // never does.
        fields.push_back(std::move(buffer));
        buffer.clear();
      }
      quoted = !quoted;
    } else if (!quoted && IsWhite(c)) {
      EmitIfAny(fields, buffer);
    } else {
      buffer += c;
    }
  }
  EmitIfAny(fields, buffer);
  return StringsTuple(fields);
}

RV WhitesplitterNode(Operand* operand, Operand*) {
  std::string_view text = StringArgument(operand, "whitesplitter requires string");
  std::vector<std::string> fields;
  std::string buffer;
  for (char c : text) {
    // Unsigned, so that bytes from 128 up count as text and not as control characters where char
    // is signed.
    auto code = static_cast<uint8_t>(c);
    // A carriage return is skipped without ending the field: "a", 13, "b" gives "ab".
    if (code == 13) continue;
    if (code == 9 || code == 10 || code == 32) {
      EmitIfAny(fields, buffer);
    } else if (code >= 32) {
      buffer += c;
    } else {
      // Other control characters end the field before them and then stand as one-character fields.
      EmitIfAny(fields, buffer);
      fields.emplace_back(1, c);
    }
  }
  EmitIfAny(fields, buffer);
  return StringsTuple(fields);
}

// Empty lines in the middle are kept, but a final line end adds no empty line: "a\r\n\r\nb\n"
// gives "a", "", "b".
RV LinesplitNode(Operand* operand, Operand*) {
  std::string_view text = StringArgument(operand, "linesplit requires string");
  std::vector<std::string> lines;
  std::string piece;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == 13) {
      // Steps over the line feed of a CR LF pair, which would otherwise count as a second line
      // end.
      if (i + 1 < text.size() && text[i + 1] == 10) i++;
    } else if (c == 3) {
      // Character 3 also ends a line, but unlike CR and LF it stays as the line's last character.
      piece += c;
    } else if (c != 10) {
      piece += c;
      continue;
    }
    lines.push_back(std::move(piece));
    piece.clear();
  }
  EmitIfAny(lines, piece);
  return StringsTuple(lines);
}

// Quotes only switch whether commas separate, and are dropped, doubled ones too. The text
// a,"b,c",,d gives "a", "b,c", "", "d".
RV CsvsplitNode(Operand* operand, Operand*) {
  std::string_view text = Argument<STRING_RV>(operand, "csvsplit");
  std::vector<std::string> fields;
  std::string buffer;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.push_back(std::move(buffer));
      // Characters past kCsvFieldLimit are dropped, while commas and quotes are still followed, so
      // the later fields stay in place.
      buffer.clear();
    } else if (buffer.size() < kCsvFieldLimit) {
      buffer += c;
    }
  }
  // An empty last field is left out: "a," gives only "a".
  EmitIfAny(fields, buffer);
  return StringsTuple(fields);
}

// Cuts at the first separator only: "a=b=c" with "=" gives "a" and "b=c".
RV SplitNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != 2) Fail(operand, "split requires tuple of order 2");
  RV text = ItemValue(v, 0), separator = ItemValue(v, 1);
  if (text->type != STRING_RV || separator->type != STRING_RV)
    Fail(operand, "split expects tuple of format (string_rv, string_rv)");
  if (StringLength(separator) == 0) Fail(operand, "split 2nd arg is null string");
  std::string_view whole = TextOf(text), mark = TextOf(separator);
  size_t at = whole.find(mark);
  // Without a separator both parts are empty and the text is not returned. A text equal to the
  // separator gives the same result.
  if (at == std::string_view::npos) return StringsTuple({"", ""});
  return StringsTuple({std::string(whole.substr(0, at)), std::string(whole.substr(at + mark.size()))});
}

// Every occurrence of old is replaced, scanning from the left; replaced text is never scanned
// again. Texts of any length are searched, also those shorter than the replacement.
RV SubstNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != 3) Fail(operand, "subst requires tuple of order 3");
  RV old = ItemValue(v, 0), replacement = ItemValue(v, 1), text = ItemValue(v, 2);
  if (old->type != STRING_RV || replacement->type != STRING_RV || text->type != STRING_RV)
    Fail(operand, "subst expects tuple of format (string_rv, string_rv, string_rv)");
  std::string_view from = TextOf(old), to = TextOf(replacement), whole = TextOf(text);
  // An empty pattern would match everywhere without advancing i, and the loop below would not end.
  if (from.empty()) {
    // The copy is made while the text is kept: making it may collect.
    Protect(text);
    return Unprotect1(NewString(whole));
  }
  std::string result;
  size_t i = 0;
  while (i < whole.size()) {
    // Near the end compare sees only the bytes that are left, so a partial match is unequal:
    // replacing "aa" by "b" in "aaa" gives "ba".
    if (whole.compare(i, from.size(), from) == 0) {
      result += to;
      i += from.size();
    } else {
      result += whole[i++];
    }
  }
  return NewString(result);
}
