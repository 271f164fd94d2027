// One small state machine reads both attribute lists (name=value) and CSS declarations
// (name: value;); the two differ in which characters start and extend a name, in the
// separator, and in CSS's skipping of the rest of a declaration after its value.
#include "zov/builtins/markup_attributes.h"

#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "zov/builtins/reader_input.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"

namespace {

// Applies to a name and to a value separately, not to the pair or the whole text.
constexpr size_t kPartLimit = 1022;

struct Dialect {
  bool (*starts_name)(unsigned char c);
  bool (*extends_name)(unsigned char c);
  char separator;
  bool skips_to_semicolon;
};

// isalpha is defined only for unsigned char values and EOF, which is why these tests take unsigned
// char and ReadPairs casts each character first.
bool IsLetter(unsigned char c) { return std::isalpha(c) != 0; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsNamePunctuation(unsigned char c) { return c == '-' || c == '.' || c == '_'; }
bool StartsAttributeName(unsigned char c) { return IsLetter(c) || c == '_' || c == ':'; }
bool ExtendsAttributeName(unsigned char c) { return IsLetter(c) || IsDigit(c) || IsNamePunctuation(c) || c == ':'; }
// A colon must stay out of both CSS name tests because it is the separator there; in attributes it
// belongs to the name, as in xml:lang.
bool StartsCssName(unsigned char c) { return IsLetter(c) || c == '_'; }
bool ExtendsCssName(unsigned char c) { return IsLetter(c) || IsDigit(c) || IsNamePunctuation(c); }
bool ExtendsUnquotedValue(unsigned char c) { return ExtendsAttributeName(c); }

constexpr Dialect kAttributes = {StartsAttributeName, ExtendsAttributeName, '=', false};
constexpr Dialect kCss = {StartsCssName, ExtendsCssName, ':', true};

// Walks the text once, one character per step, and stores a pair when its value ends. As
// attributes, "a=1 b" gives (a, 1) and then (b, empty), the second one stored by the check after
// the loop.
std::vector<std::pair<std::string, std::string>> ReadPairs(std::string_view text, const Dialect& dialect) {
  enum class State { kBetween, kName, kAfterName, kValueStart, kValue, kSkip };
  std::vector<std::pair<std::string, std::string>> pairs;
  State state = State::kBetween;
  LimitedText name(kPartLimit), value(kPartLimit);
  char quote = 0;
  for (char character : text) {
    auto c = static_cast<unsigned char>(character);
    switch (state) {
      case State::kBetween:
        if (dialect.starts_name(c)) {
          name.Clear();
          value.Clear();
          name.Add(c);
          state = State::kName;
        }
        break;
      case State::kName:
        if (dialect.extends_name(c)) name.Add(c);
        else state = c == dialect.separator ? State::kValueStart : State::kAfterName;
        break;
      case State::kAfterName:
        if (c == dialect.separator) state = State::kValueStart;
        break;
      case State::kValueStart:
        if (c <= 32) break;
        quote = (c == '"' || c == '\'') ? static_cast<char>(c) : 0;
        // The first character of an unquoted value is taken without a test, so "#fff" keeps its
        // "#"; the later ones must pass ExtendsUnquotedValue, so "50%" reads as "50".
        if (!quote) value.Add(c);
        state = State::kValue;
        break;
      case State::kValue:
        // A quoted value runs to the same quote character, so the other kind may stand inside it;
        // there are no escapes.
        if (quote ? c != static_cast<unsigned char>(quote) : ExtendsUnquotedValue(c)) {
          value.Add(c);
          break;
        }
        pairs.emplace_back(name.Text(), value.Text());
        // An unquoted CSS value ended by ";" has already used up that semicolon, and skipping then
        // would swallow the next declaration. Otherwise the rest is passed over: "margin: 1px 2px;
        // color: red" gives (margin, 1px) and (color, red).
        state = dialect.skips_to_semicolon && (quote || c != ';') ? State::kSkip : State::kBetween;
        break;
      case State::kSkip:
        if (c == ';') state = State::kBetween;
        break;
    }
  }
  // Stores the pair the end of the text cut short, such as a last declaration without ";". In
  // kBetween and kSkip the latest pair is already stored, so adding one there would duplicate it.
  if (state == State::kName || state == State::kAfterName || state == State::kValueStart || state == State::kValue)
    pairs.emplace_back(name.Text(), value.Text());
  return pairs;
}

// ReadPairs copies the parts into strings of its own before any script value is made. Pairs keep
// their order in the text and repeated names stay, so the tuple has an even order, 0 when no name
// is found.
RV PairsNode(Operand* operand, const char* keyword, const Dialect& dialect) {
  auto pairs = ReadPairs(Argument<STRING_RV>(operand, keyword), dialect);
  RV tuple = Protect(MakeTuple());
  for (const auto& [name, value] : pairs) {
    AppendValue(tuple, StringValue(name));
    AppendValue(tuple, StringValue(value));
  }
  return Unprotect1(tuple);
}

}  // namespace

RV AttribsNode(Operand* operand, Operand*) { return PairsNode(operand, "attribs", kAttributes); }
RV CssNode(Operand* operand, Operand*) { return PairsNode(operand, "css", kCss); }
