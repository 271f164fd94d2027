// The lexer on small scripts: numbers, words, strings, operators, comments, include and
// define, and the line numbers tokens carry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/memory.h"
#include "zov/core/builtinregistry.h"
#include "zov/core/lexer.h"
#include "zov/core/source.h"
#include "zov/core/symbols.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own, so scripts and included files with the same names cannot
// meet between tests.
class LexerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array; folder_ copies
    // the result before the array goes out of scope.
    char pattern[] = "/tmp/zov_lexer_XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override {
    CloseAllSources();
    fs::remove_all(folder_);
  }

  // The temporary stream is destroyed at the end of its statement, so the text is on file before
  // the path is returned. Binary mode keeps "\r\n" as written, and an existing file is replaced,
  // which lets Scan reuse one script name.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Every token of the script, as "KIND value@line".
  std::vector<std::string> Scan(const std::string& text) {
    // One test scans many scripts in a row, so each scan starts from a reset lexer.
    ResetLexer();
    OpenSource(Write("script.zov", text).c_str());
    std::vector<std::string> tokens;
    for (;;) {
      TokenValue value;
      SourcePlace place;
      int token = ScanToken(&value, &place);
      // Token 0 is the end of the input and is not listed.
      if (token == 0) break;
      tokens.push_back(Describe(token, value) + "@" + std::to_string(place.line));
    }
    return tokens;
  }

  // Hex and string tokens hand over allocated text that is freed here, so a token can be described
  // only once. Operators, and words that share their codes, fall through to the plain number.
  static std::string Describe(int token, const TokenValue& value) {
    switch (token) {
      case Token::INTEGER: return "int " + std::to_string(value.integer);
      case Token::REAL: return "real " + std::to_string(value.real);
      case Token::HEX: {
        std::string text = std::string("hex ") + value.text;
        Deallocate(value.text);
        return text;
      }
      case Token::STRING: {
        std::string text = std::string("str ") + value.text;
        Deallocate(value.text);
        return text;
      }
      case Token::IDENTIFIER: return std::string("id ") + value.symbol->name;
      case Token::BUILTIN: return std::string("builtin ") + BuiltinKeyword(value.function);
      default: return "op " + std::to_string(token);
    }
  }

  std::string folder_;
};

using Tokens = std::vector<std::string>;

TEST_F(LexerTest, Numbers) {
  struct Case {
    const char* text;
    Tokens tokens;
  };
  // Integers wrap to 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 gives the most
  // negative value. A sign is a separate operator, and a real needs a digit before its point, so
  // ".25" is operator 316 followed by 25. Hex digits stay text, in upper case.
  const Case cases[] = {
      {"0x1F", {"hex 1F@1"}},
      {"0xab", {"hex AB@1"}},
      {"0x", {"hex @1"}},
      {"007", {"int 7@1"}},
      {"0", {"int 0@1"}},
      {"0.25", {"real 0.250000@1"}},
      {".25", {"op 316@1", "int 25@1"}},
      {"12abc", {"int 12@1", "id abc@1"}},
      {"1.50", {"real 1.500000@1"}},
      {"5.", {"real 5.000000@1"}},
      {"4294967297", {"int 1@1"}},
      {"2147483648", {"int -2147483648@1"}},
      {"-3", {"op 302@1", "int 3@1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST_F(LexerTest, RealsAreTheNearestDouble) {
  struct Case {
    const char* text;
    double real;
  };
  const Case cases[] = {
      {"1.005", 1.005},  // dividing 1005 by ten three times gives the double above
      {"0.123456789012", 0.123456789012},
      {"2.345", 2.345},
      {"0.1", 0.1},
      {"4.35", 4.35},
      {"123456789.987654321", 123456789.987654321},
      {"0.000000000000000000000000000001", 1e-30},
  };
  // Scan is bypassed because its text keeps only six decimals: 0.123456789012 would look the same
  // as 0.123457. Here the double itself must be equal, to the last bit.
  for (const Case& c : cases) {
    ResetLexer();
    OpenSource(Write("script.zov", c.text).c_str());
    TokenValue value;
    SourcePlace place;
    ASSERT_EQ(ScanToken(&value, &place), Token::REAL) << c.text;
    EXPECT_EQ(value.real, c.real) << c.text;
  }
}

TEST_F(LexerTest, OperatorsTakeTheLongestMatch) {
  struct Case {
    const char* text;
    Tokens tokens;
  };
  // Matching is greedy from the left: "a<<=b" gives "<<" and then "=", not "<" and then "<=". A
  // space ends a match, so "( )" is two tokens where "()" is one. The last-but-one row shows two
  // bytes above 127, each a token by itself.
  const Case cases[] = {
      {"%<=", {"op 755@1"}},  {"%<", {"op 754@1"}},   {"%>=", {"op 757@1"}},
      {"%:", {"op 758@1"}},   {"%", {"op 308@1"}},    {"->", {"op 296@1"}},
      {"()", {"op 321@1"}},   {"( )", {"op 309@1", "op 310@1"}},
      {"~~", {"op 499@1"}},   {"~", {"op 300@1"}},    {"||", {"op 262@1"}},
      {"|", {"op 297@1"}},    {"<>", {"op 339@1"}},   {"<<", {"op 551@1"}},
      {"<=", {"op 336@1"}},   {">>", {"op 552@1"}},   {"**", {"op 306@1"}},
      {":=", {"op 320@1"}},   {"+=", {"op 554@1"}},   {"&&", {"op 263@1"}},
      {"\xD7\xB7", {"op 938@1", "op 939@1"}},
      {"a<<=b", {"id a@1", "op 551@1", "op 338@1", "id b@1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST_F(LexerTest, WordsStringsAndComments) {
  struct Case {
    const char* text;
    Tokens tokens;
  };
  // Either quote may enclose the other, and a string left open ends with the input. A string over
  // two lines carries the line where it ends, hence "@2". A backslash outside a string starts a
  // comment that runs to the line end, past any semicolon, and "\r\n" counts as one line.
  const Case cases[] = {
      {"nil Nil", {"op 321@1", "id Nil@1"}},
      {"not x", {"op 300@1", "id x@1"}},
      {"upper Upper", {"builtin upper@1", "id Upper@1"}},
      {"coord _tmp", {"builtin coord@1", "id _tmp@1"}},
      {"'say \"hi\"' \"it's\"", {"str say \"hi\"@1", "str it's@1"}},
      {"\"a\nb\" x", {"str a\nb@2", "id x@2"}},
      {"\"open", {"str open@1"}},
      {"a \\ comment ; b\nc", {"id a@1", "id c@2"}},
      {"a\r\n\tb", {"id a@1", "id b@2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST_F(LexerTest, LongNamesKeep127CharactersAndCompare32) {
  std::string name40(40, 'q');
  EXPECT_EQ(Scan(name40), Tokens{"id " + name40 + "@1"});
  // The two names agree in their first 32 characters and differ only after them, so both must find
  // the same symbol.
  std::string a = std::string(32, 'n') + "_first";
  std::string b = std::string(32, 'n') + "_second";
  EXPECT_EQ(FindSymbol(a.c_str(), true), FindSymbol(b.c_str(), true));
  EXPECT_NE(FindSymbol("abc", true), FindSymbol("abd", true));
}

TEST_F(LexerTest, DefineMakesManifests) {
  // The lexer consumes the definitions itself, so only the final LexOne comes out, and it comes
  // out as an identifier, not as the number 5.
  EXPECT_EQ(Scan("define LexOne 5 define LexTwo 0x1FF define LexThree \"s\" LexOne"),
            Tokens{"id LexOne@1"});
  EXPECT_EQ(ManifestValue("LexOne"), 5);
  EXPECT_EQ(ManifestValue("LexTwo"), 0x1FF);
  EXPECT_TRUE(IsManifest("LexThree"));
  // A manifest defined as a string has no number, and its value reads as 0.
  EXPECT_EQ(ManifestValue("LexThree"), 0);
  EXPECT_FALSE(IsManifest("LexNeverMentioned"));
  // Having a symbol does not make a name a manifest: this one has a symbol but no definition.
  EXPECT_NE(FindSymbol("LexNeverMentioned", false), nullptr);
}

TEST_F(LexerTest, IncludedFilesKeepTrueLineNumbers) {
  Write("inner.zov", "i1\ni2");  // no newline at its end
  std::string script = "a\ninclude \"" + folder_ + "/inner.zov\"\nb\nc";
  EXPECT_EQ(Scan(script), (Tokens{"id a@1", "id i1@1", "id i2@2", "id b@3", "id c@4"}));
}

// The script is the first level and the nine files are the other nine. Each file includes the next
// one before its own word, so the words come out deepest first: l9 down to l1, then top, ten in
// all.
TEST_F(LexerTest, TenLevelsOfIncludeAreAccepted) {
  for (int level = 1; level <= 9; ++level) {
    std::string next = level < 9 ? "include \"" + folder_ + "/level" + std::to_string(level + 1) + ".zov\"\n" : "";
    Write("level" + std::to_string(level) + ".zov", next + "l" + std::to_string(level) + "\n");
  }
  Tokens tokens = Scan("include \"" + folder_ + "/level1.zov\"\ntop");
  ASSERT_EQ(tokens.size(), 10u);
  EXPECT_EQ(tokens.front(), "id l9@1");
  EXPECT_EQ(tokens.back(), "id top@2");
}

using LexerDeathTest = LexerTest;

TEST_F(LexerDeathTest, ErrorsEndTheCompileWithExitCode1) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The script and the eleven files of this chain make twelve levels, more than the ten that the
  // test above accepts.
  for (int level = 1; level <= 10; ++level) {
    Write("deep" + std::to_string(level) + ".zov",
          "include \"" + folder_ + "/deep" + std::to_string(level + 1) + ".zov\"\n");
  }
  Write("deep11.zov", "x");
  // The messages are regular expressions: ".*" stands for paths, which change with the temporary
  // folder, and a literal question mark is escaped. The hex number has nine digits, one more than
  // 32 bits can hold.
  const Case cases[] = {
      {"include \"" + folder_ + "/deep1.zov\"", "Include depth > 10"},
      {"0x123456789", "\\?Line 1, length of hexidecimal number too long"},
      {"include x", "Include requires a literal string argument"},
      {"define LexTwice 1\ndefine LexTwice 2", "Manifest LexTwice redefined"},
      {"include \"" + folder_ + "/missing.zov\"",
       "Cannot CreateFile \".*missing.zov\" because ERROR_FILE_NOT_FOUND"},
      {"include \"" + Write("empty.zov", "") + "\"",
       "Cannot CreateFileMapping .*empty.zov because ERROR_FILE_INVALID"},
      {"include \"" + folder_ + "\"", "Cannot CreateFile \".*\" because ERROR_ACCESS_DENIED"},
  };
  // Each scan runs in a child process, because the error ends the process and would otherwise take
  // the remaining cases with it.
  for (const Case& c : cases) {
    EXPECT_EXIT(Scan(c.text), ::testing::ExitedWithCode(1),
                std::string("Zov Compile Time Error\nZov error parsing, \".*\", ") + c.message)
        << c.text;
  }
}

}  // namespace
