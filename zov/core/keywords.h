// The keyword table: every word of the language that is not an identifier, with what the
// lexer does with it.
#pragma once
#include <cstdint>
#include <span>

enum KeywordRole : int32_t {
  KeywordSyntax,     // a word of the grammar (let, in, where, ...)
  KeywordDirective,  // include and define, carried out by the lexer itself
  KeywordBuiltin,    // a builtin routine, bound when the script is compiled
};

struct Keyword {
  const char* name;
  KeywordRole role;
  int32_t token;  // the parser token of a syntax word or builtin; 0 for a directive
};

// Every keyword, in the order the table is filled.
constexpr int32_t kKeywordCount = 668;
std::span<const Keyword> Keywords();

// The keyword spelt exactly as word, or null. Only words of two or more characters that
// begin with a lower-case letter or "_" can be keywords, so Nil, X and x are identifiers.
const Keyword* FindKeyword(const char* word);
