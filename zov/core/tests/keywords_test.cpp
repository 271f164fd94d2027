// The keyword table against the language's list of keywords, in installation order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "zov/core/lexer.h"
#include "zov/core/keywords.h"

namespace {

// One name is read per line, and TARVO_SOURCE must name the source root. If the list cannot be
// opened the result is empty, which the size check in the next test turns into a failure.
std::vector<std::string> ListedKeywords() {
  std::ifstream list(std::string(getenv("TARVO_SOURCE")) + "/zov/core/tests/data/keywords.txt");
  std::vector<std::string> names;
  for (std::string name; std::getline(list, name);) names.push_back(name);
  return names;
}

TEST(Keywords, TableHoldsEveryListedKeywordInOrder) {
  std::vector<std::string> listed = ListedKeywords();
  ASSERT_EQ(listed.size(), 668u);
  std::vector<std::string> table;
  for (const Keyword& keyword : Keywords()) table.push_back(keyword.name);
  EXPECT_EQ(table, listed);
}

TEST(Keywords, RolesSplitIntoSyntaxDirectivesAndBuiltins) {
  int syntax = 0, directives = 0, builtins = 0;
  for (const Keyword& keyword : Keywords()) {
    switch (keyword.role) {
      case KeywordSyntax: ++syntax; break;
      case KeywordDirective: ++directives; break;
      // A builtin's own token code would break the parser's single BUILTIN case, so the shared
      // code is checked while counting. The three totals below add up to the listed size: 30 + 2 +
      // 636 = 668.
      case KeywordBuiltin: ++builtins; EXPECT_EQ(keyword.token, Token::BUILTIN) << keyword.name; break;
    }
  }
  EXPECT_EQ(syntax, 30);
  EXPECT_EQ(directives, 2);
  EXPECT_EQ(builtins, 636);
}

// Lookup is by whole word and exact case: "upper" is found, while "Upper" and "uppers" are not,
// and the empty word gives null.
TEST(Keywords, LookupFollowsTheSpellingRules) {
  struct Case {
    const char* word;
    int token;  // -1: not a keyword
  };
  const Case cases[] = {
      {"nil", Token::NIL},  {"not", Token::NOT},       {"let", Token::LET},      {"upper", Token::BUILTIN},
      {"curX", Token::BUILTIN}, {"Upper", -1},  {"Nil", -1},       {"x", -1},
      {"X", -1},     {"StackDump", -1},  {"uppers", -1},    {"", -1},
  };
  for (const Case& c : cases) {
    const Keyword* keyword = FindKeyword(c.word);
    if (c.token < 0) {
      EXPECT_EQ(keyword, nullptr) << c.word;
    } else {
      ASSERT_NE(keyword, nullptr) << c.word;
      EXPECT_EQ(keyword->token, c.token) << c.word;
    }
  }
}

// The lexer tests rely on the same numbers: "nil" and "()" both scan as op 321.
TEST(Keywords, NilAndNotShareTheOperatorsCodes) {
  EXPECT_EQ(Token::NIL, 321);  // "()"
  EXPECT_EQ(Token::NOT, 300);  // "~"
}

}  // namespace
