// The lexer. It holds one character of look-ahead, starting from 0 (skipped like any other
// character). A newline ends the statement unless the token before it asks for the
// statement to go on: the continuation flag, which every token sets.
#include "tarvowin/qfm/lexer.h"

#include <cstring>
#include <string>

#include "common/failure.h"
#include "common/memory.h"
#include "tarvowin/qfm/grammar.hpp"
#include "tarvowin/qfm/keywords.h"
#include "tarvowin/qfm/source.h"

namespace {

using Token = yy::QfmParser::token;

constexpr int32_t kTextSize = 128;
constexpr int kEndOfInput = -1;
// Two '>' not followed by a third stop the parse as the end of the form does.
constexpr int kStopHere = 0;
// A character that is no operator, skipped.
constexpr int kNotAnOperator = -2;

int32_t current = 0;
char tokenText[kTextSize];
int32_t tokenLength = 0;
int32_t integerValue = 0;
int32_t continuation = 1;
char comment[kTextSize];

bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(int32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWordChar(int32_t c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsIncludeNameChar(int32_t c) { return IsLetter(c) || IsDigit(c) || c == '.' || c == '\\'; }
bool IsSpace(int32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void Advance() { current = FetchQfmFile(); }

void StartText() { tokenLength = 0; tokenText[0] = '\0'; }

// Characters past the 127th are dropped.
void AppendText(int32_t c) {
  if (tokenLength == kTextSize - 1) return;
  tokenText[tokenLength++] = static_cast<char>(c);
  tokenText[tokenLength] = '\0';
}

int Finish(int token, int32_t flag) {
  continuation = flag;
  return token;
}

// Digits fold into the integer value as a wrapping 32-bit number; digits with a full stop
// after them make a real, whose text the compiler converts.
int Number() {
  StartText();
  uint32_t value = 0;
  while (IsDigit(current)) {
    AppendText(current);
    value = value * 10u + static_cast<uint32_t>(current - '0');
    Advance();
  }
  integerValue = static_cast<int32_t>(value);
  if (current != '.') return Finish(Token::INTEGER, 0);
  AppendText(current);
  Advance();
  while (IsDigit(current)) {
    AppendText(current);
    Advance();
  }
  return Finish(Token::REAL, 0);
}

// The directive's name (letters, digits, full stops and backslashes) names the file
// <form folder><name>.qfm. The character that ended the name belongs to the including
// file: it is given back, so that file reads it again, and counts its lines truly, once
// the included file ends.
void Include() {
  continuation = 1;
  while (IsSpace(current)) Advance();
  StartText();
  while (IsIncludeNameChar(current)) {
    AppendText(current);
    Advance();
  }
  UnreadQfmChar();
  PushInclude(FormFolder() + tokenText + ".qfm");
  Advance();
}

// An identifier, or a keyword: only words of two or more characters that begin with a
// lower-case letter can be keywords. The include directive gives no token (0).
int Word() {
  StartText();
  while (IsWordChar(current)) {
    AppendText(current);
    Advance();
  }
  continuation = 0;
  if (tokenLength < 2 || tokenText[0] <= 'Z') return Token::IDENTIFIER;
  const QfmIdentifier* keyword = FindKeyword(tokenText);
  if (keyword == nullptr) return Token::IDENTIFIER;
  if (keyword->offset == Token::INCLUDE) {
    Include();
    return 0;
  }
  return Finish(keyword->offset, static_cast<int32_t>(keyword->flags));
}

[[noreturn]] void EndInString() { FatalError("EOF encountered in string literal"); }

// The text keeps both quotes, or the newline that ended a string left open. Between double
// quotes a backslash stays except before a double quote; between single quotes a
// backslash keeps only the character after it.
int String() {
  const int32_t quote = current;
  StartText();
  AppendText(current);
  Advance();
  while (current != quote && current != '\n') {
    if (current == kEndOfInput) EndInString();
    if (current == '\\') {
      Advance();
      if (current == kEndOfInput) EndInString();
      if (quote == '"' && current != '"') AppendText('\\');
    }
    AppendText(current);
    Advance();
  }
  AppendText(current);
  Advance();
  return Finish(Token::STRING, 0);
}

// A comment runs to the end of its line and replaces the kept comment; its newline is
// left for the caller.
void Comment() {
  Advance();
  int32_t length = 0;
  while (current != '\n') {
    if (current == kEndOfInput) FatalError("eof encountered in comment");
    if (length < kTextSize - 1) comment[length++] = static_cast<char>(current);
    Advance();
  }
  comment[length] = '\0';
}

// After the first character of an operator: the longer form when next follows.
int Either(int32_t next, int longer, int shorter) {
  Advance();
  if (current != next) return Finish(shorter, 1);
  Advance();
  return Finish(longer, 1);
}

int Single(int token, int32_t flag) {
  Advance();
  return Finish(token, flag);
}

// The operator at the current character, or kNotAnOperator.
int Operator() {
  switch (current) {
    case ':':
      Advance();
      if (current == '=') return Single(Token::ASSIGN, 1);
      if (current == ':') return Single(Token::COLONCOLON, 1);
      return Finish(Token::COLON, 1);
    case '<':
      Advance();
      if (current == '=') return Single(Token::LESSEQUAL, 1);
      if (current == '>') return Single(Token::NOTEQUAL, 1);
      return Finish(Token::LESS, 1);
    case '>':
      Advance();
      if (current == '=') return Single(Token::GREATEREQUAL, 1);
      if (current != '>') return Finish(Token::GREATER, 1);
      Advance();
      if (current != '>') return kStopHere;
      return Single(Token::CHAIN, 1);
    case '-': return Either('>', Token::ARROW, Token::MINUS);
    case '&': return Either('&', Token::ANDAND, Token::AMPERSAND);
    case '|': return Either('|', Token::BARBAR, Token::BAR);
    case '{': return Single(Token::LBRACE, 1);
    case '}': return Single(Token::RBRACE, 0);
    case '(': return Single(Token::LPAREN, 1);
    case ')': return Single(Token::RPAREN, 0);
    case '[': return Single(Token::LBRACKET, 1);
    case ']': return Single(Token::RBRACKET, 0);
    case '=': return Single(Token::EQUAL, 1);
    case '+': return Single(Token::PLUS, 1);
    case '*': return Single(Token::STAR, 1);
    case '/': return Single(Token::SLASH, 1);
    case ';': return Single(Token::EOS, 1);
    case ',': return Single(Token::COMMA, 1);
    case '.': return Single(Token::DOT, 1);
    case '#': return Single(Token::HASH, 1);
    case '~': return Single(Token::TILDE, 1);
    case '@': return Single(Token::AT, 1);
    case '?': return Single(Token::QUESTION, 1);
    default: return kNotAnOperator;
  }
}

}  // namespace

int QfmLex() {
  InstallKeywords();
  for (;;) {
    if (current == kEndOfInput) {
      if (IncludeDepth() == 0) return kEndOfInput;
      PopInclude();
      Advance();
      continue;
    }
    if (IsDigit(current)) return Number();
    if (IsLetter(current)) {
      if (int token = Word(); token != 0) return token;
      continue;
    }
    if (current == '"' || current == '\'') return String();
    if (current == '\\') {
      Comment();
      continue;
    }
    if (current == '\n') {
      Advance();
      if (continuation == 1) continue;
      return Finish(Token::EOS, 1);
    }
    if (int token = Operator(); token != kNotAnOperator) return token;
    Advance();
  }
}

QfmValue QfmTokenValue(int token) {
  switch (token) {
    case Token::INTEGER:
      return {integerValue};
    case Token::IDENTIFIER:
    case Token::REAL:
    case Token::STRING:
      return {reinterpret_cast<intptr_t>(StrDup(tokenText))};
    default:
      return {};
  }
}

const char* QfmTokenText() { return tokenText; }

int32_t QfmIntegerValue() { return integerValue; }

void SetQfmContinuation(int32_t flag) { continuation = flag; }

const char* TakePendingComment() {
  const char* description = comment[0] == '\0' ? "" : StrDup(comment);
  ClearPendingComment();
  return description;
}

void ClearPendingComment() { comment[0] = '\0'; }
