/*
 * Holds command line splitting and quoting to each other. One table fixes the exact words a line
 * splits into; the other two tests quote words, split the joined line again and expect the same
 * words back, so a change to one side alone fails here.
 */
#include "platform/processes/commandline.h"

#include <gtest/gtest.h>

using namespace platform;
using Words = std::vector<std::string>;

TEST(CommandLine, SplitsByTheRuntimeRules) {
  struct Case {
    const char* line;
    Words words;
  } cases[] = {
      {R"(child "C:\Docs\a b.pdf" x)", {"child", R"(C:\Docs\a b.pdf)", "x"}},
      {R"("C:\Program Files\zov.exe" script.zov)", {R"(C:\Program Files\zov.exe)", "script.zov"}},
      {R"(C:\dir\\"x y" z)", {R"(C:\dir\\x y)", "z"}},
      {R"(p "abc" d e)", {"p", "abc", "d", "e"}},
      {R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
      {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
      {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
      {R"(p a"b"" c d")", {"p", R"(ab" c d)"}},
      {R"(p "")", {"p", ""}},
      {R"(p "unclosed quote)", {"p", "unclosed quote"}},
      {"p \t x\ty  ", {"p", "x", "y"}},
      {"p", {"p"}},
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(CommandLine, QuotingSplitsBackIntoTheSameWords) {
  Words words = {R"(C:\Program Files\zov)", "", "plain", "a b", R"(a"b)", R"(trailing\)", R"(a\\"b)",
                 R"(\\server\share\)", "tab\there", "\"", R"(C:\Docs\a b\)"};
  std::string line = JoinCommandLine(words);
  EXPECT_EQ(SplitCommandLine(line), words) << line;
  EXPECT_EQ(QuoteArgument("plain"), "plain");
  // The last backslash is doubled, or it would escape the closing quote.
  EXPECT_EQ(QuoteArgument(R"(C:\a b\)"), R"("C:\a b\\")");
}

TEST(CommandLine, AlwaysQuotedWordsSplitBackWhole) {
  const struct {
    const char* word;
    const char* quoted;
  } cases[] = {
      {"?x=1", R"("?x=1")"},
      {"", R"("")"},
      {R"(?a\)", R"("?a\\")"},
      {R"(?a\\)", R"("?a\\\\")"},
      {R"(a\b)", R"("a\b")"},
      {R"(a"b)", R"("a\"b")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteArgumentAlways(c.word), c.quoted) << c.word;
    // A badly closed word would swallow 443.
    const std::string line = "program " + QuoteArgumentAlways(c.word) + " 443 " + QuoteArgumentAlways("host");
    EXPECT_EQ(SplitCommandLine(line), (Words{"program", c.word, "443", "host"})) << line;
  }
}
