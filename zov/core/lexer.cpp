// The lexer. It holds one character of look-ahead; tokens that end on a character that
// belongs to the next token leave that character as the look-ahead.
#include "zov/core/lexer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "common/memory.h"
#include "zov/core/builtinregistry.h"
#include "zov/core/compileerror.h"
#include "zov/core/keywords.h"
#include "zov/core/symbols.h"
#include "zov/core/value.h"

namespace {

constexpr int kEndOfInput = 0;
constexpr int32_t kTokenTextSize = 128;
constexpr int32_t kMaxHexDigits = 8;
constexpr int32_t kFirstStringSize = 128;

int32_t current = -1;  // the look-ahead character, -1 at the end of the script
bool started = false;
char tokenText[kTokenTextSize];

bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(int32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWordChar(int32_t c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsHexDigit(int32_t c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void Advance() { current = NextSourceChar(); }

// The double nearest to a text of digits and one '.' (either side may be empty). Texts
// beyond the double's range give infinity, or 0 for a fraction too small.
double DecimalToDouble(const std::string& text) {
  std::string number = "0" + text;
  double real = 0.0;
  if (std::from_chars(number.data(), number.data() + number.size(), real).ec == std::errc::result_out_of_range)
    return number.find_first_not_of('0') < number.find('.') ? HUGE_VAL : 0.0;
  return real;
}

// Takes c as the token's last character: notes where the token ended, then reads on.
int Take(int token, SourcePlace* place) {
  *place = CurrentSourcePlace();
  Advance();
  return token;
}

// After the first character of an operator: the longer form when the look-ahead is next.
int TakeEither(int32_t next, int longer, int shorter, SourcePlace* place) {
  *place = CurrentSourcePlace();
  Advance();
  if (current == next) return Take(longer, place);
  return shorter;
}

int ScanHex(TokenValue* value, SourcePlace* place) {
  char* digits = static_cast<char*>(Allocate(kMaxHexDigits + 1));
  int32_t count = 0;
  while (IsHexDigit(current)) {
    if (count == kMaxHexDigits) ReportSyntaxError("length of hexidecimal number too long");
    digits[count++] = static_cast<char>(current >= 'a' ? current - 'a' + 'A' : current);
    *place = CurrentSourcePlace();
    Advance();
  }
  value->text = digits;
  return Token::HEX;
}

// Integer or real. Digits accumulate as a wrapping 32-bit integer; a real is the double
// nearest to its decimal text (dividing the digits out by tens step by step would round
// some literals, such as 1.005, to a neighbouring double).
int ScanNumber(TokenValue* value, SourcePlace* place) {
  *place = CurrentSourcePlace();
  if (current == '0') {
    Advance();
    if (current == 'x') {
      Advance();
      return ScanHex(value, place);
    }
  }
  uint32_t integer = 0;
  std::string digits;
  while (IsDigit(current)) {
    integer = integer * 10u + static_cast<uint32_t>(current - '0');
    digits += static_cast<char>(current);
    *place = CurrentSourcePlace();
    Advance();
  }
  if (current != '.') {
    value->integer = static_cast<int32_t>(integer);
    return Token::INTEGER;
  }
  *place = CurrentSourcePlace();
  Advance();
  digits += '.';
  while (IsDigit(current)) {
    digits += static_cast<char>(current);
    *place = CurrentSourcePlace();
    Advance();
  }
  value->real = DecimalToDouble(digits);
  return Token::REAL;
}

// The word into the token text: at most 127 characters are kept, the rest are dropped.
void ScanWord(SourcePlace* place) {
  int32_t length = 0;
  while (IsWordChar(current)) {
    if (length < kTokenTextSize - 1) tokenText[length++] = static_cast<char>(current);
    *place = CurrentSourcePlace();
    Advance();
  }
  tokenText[length] = '\0';
}

// A string runs to the next quote of the same kind; there are no escapes.
int ScanString(TokenValue* value, SourcePlace* place) {
  int32_t quote = current;
  int32_t size = kFirstStringSize;
  int32_t length = 0;
  char* text = static_cast<char*>(Allocate(size));
  Advance();
  while (current != quote && current != -1) {
    if (length + 1 == size) {
      size *= 2;
      text = static_cast<char*>(Reallocate(text, size));
    }
    text[length++] = static_cast<char>(current);
    if (current == '\n') CountSourceLine();
    Advance();
  }
  text[length] = '\0';
  value->text = text;
  *place = CurrentSourcePlace();
  if (current == quote) Advance();
  return Token::STRING;
}

void Include() {
  TokenValue value;
  SourcePlace place;
  if (ScanToken(&value, &place) != Token::STRING) {
    CompileTimeError("Include requires a literal string argument");
  }
  // The look-ahead belongs to the including file: give it back so that file reads it
  // again, and counts its lines truly, once the included file ends.
  UnreadSourceChar();
  IncludeSource(value.text);
  Deallocate(value.text);
  Advance();
}

void Define() {
  TokenValue value;
  SourcePlace place;
  if (ScanToken(&value, &place) != Token::IDENTIFIER) return;
  Symbol* symbol = value.symbol;
  int32_t manifest = 0;
  switch (ScanToken(&value, &place)) {
    case Token::INTEGER:
      manifest = value.integer;
      break;
    case Token::HEX:
      manifest = HexToInt(value.text);
      Deallocate(value.text);
      break;
    case Token::STRING:
      Deallocate(value.text);
      break;
    default:
      break;
  }
  DefineManifest(symbol, manifest);
}

// A word: a keyword's token, or an identifier's symbol. Returns 0 after a directive.
int Word(TokenValue* value, SourcePlace* place) {
  ScanWord(place);
  const Keyword* keyword = FindKeyword(tokenText);
  if (!keyword) {
    value->symbol = FindSymbol(tokenText, true);
    return Token::IDENTIFIER;
  }
  switch (keyword->role) {
    case KeywordDirective:
      if (strcmp(keyword->name, "include") == 0) {
        Include();
      } else {
        Define();
      }
      return 0;
    case KeywordBuiltin:
      value->function = BuiltinRoutine(keyword->name);
      return Token::BUILTIN;
    case KeywordSyntax:
      break;
  }
  return keyword->token;
}

int Operator(SourcePlace* place) {
  switch (current) {
    case '!': return Take(Token::BANG, place);
    case '#': return Take(Token::HASH, place);
    case '$': return Take(Token::DOLLAR, place);
    case '%':
      *place = CurrentSourcePlace();
      Advance();
      if (current == '<') return TakeEither('=', Token::ULESSEQUAL, Token::ULESS, place);
      if (current == '>') return TakeEither('=', Token::UGREATEREQUAL, Token::UGREATER, place);
      if (current == ':') return Take(Token::UFORMAT, place);
      return Token::PERCENT;
    case '&': return TakeEither('&', Token::ANDAND, Token::AMPERSAND, place);
    case '(': return TakeEither(')', Token::NIL, Token::LPAREN, place);
    case ')': return Take(Token::RPAREN, place);
    case '*': return TakeEither('*', Token::POWER, Token::STAR, place);
    case '+': return TakeEither('=', Token::ADDASSIGN, Token::PLUS, place);
    case ',': return Take(Token::COMMA, place);
    case '-': return TakeEither('>', Token::ARROW, Token::MINUS, place);
    case '.': return Take(Token::CONCAT, place);
    case '/': return Take(Token::SLASH, place);
    case ':': return TakeEither('=', Token::ASSIGN, Token::COLON, place);
    case ';': return Take(Token::SEMICOLON, place);
    case '<':
      *place = CurrentSourcePlace();
      Advance();
      if (current == '<') return Take(Token::SHIFTLEFT, place);
      if (current == '=') return Take(Token::LESSEQUAL, place);
      if (current == '>') return Take(Token::NOTEQUAL, place);
      return Token::LESS;
    case '=': return Take(Token::EQUAL, place);
    case '>':
      *place = CurrentSourcePlace();
      Advance();
      if (current == '=') return Take(Token::GREATEREQUAL, place);
      if (current == '>') return Take(Token::SHIFTRIGHT, place);
      return Token::GREATER;
    case '@': return Take(Token::AT, place);
    case '[': return Take(Token::LBRACKET, place);
    case ']': return Take(Token::RBRACKET, place);
    case '{': return Take(Token::LBRACE, place);
    case '}': return Take(Token::RBRACE, place);
    case '~': return TakeEither('~', Token::COMPLEMENT, Token::NOT, place);
    case '|': return TakeEither('|', Token::BARBAR, Token::BAR, place);
    case static_cast<signed char>(0xB7): return Take(Token::DOTPRODUCT, place);
    case static_cast<signed char>(0xD7): return Take(Token::CROSS, place);
    default: return 0;
  }
}

}  // namespace

void ResetLexer() {
  started = false;
  current = -1;
}

int ScanToken(TokenValue* value, SourcePlace* place) {
  if (!started) {
    started = true;
    Advance();
  }
  for (;;) {
    if (current == -1) {
      *place = CurrentSourcePlace();
      return kEndOfInput;
    }
    if (IsDigit(current)) return ScanNumber(value, place);
    if (IsLetter(current) || current == '_') {
      int token = Word(value, place);
      if (token != 0) return token;
      continue;
    }
    if (current == '"' || current == '\'') return ScanString(value, place);
    if (current == '\\') {
      while (current != '\n' && current != -1) Advance();
      continue;
    }
    if (current == '\n') {
      CountSourceLine();
      Advance();
      continue;
    }
    int token = Operator(place);
    if (token != 0) return token;
    Advance();
  }
}
