// The Base64 builtins, called as the evaluator calls them: with operands naming literals
// or bound values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zov/builtins/base64builtins.h"
#include "zov/core/eval.h"
#include "zov/core/heap.h"
#include "zov/core/value.h"

namespace {

// A literal string operand, permanent as the compiler makes it.
Operand* Literal(const std::string& text) {
  // The flag is switched back right after the literal is made, so values the tests make later are
  // not created as literals.
  SetCompiling(true);
  RV literal = MakeStringN(text.data(), static_cast<int32_t>(text.size()));
  SetCompiling(false);
  return new Operand{OperandLiteral, {.literal = literal}, 7, "mail.zov"};
}

// An operand naming a fresh binding of value.
Operand* Bound(RV value) {
  auto* symbol = new Symbol{};
  std::strcpy(symbol->name, "argument");
  BindNames(symbol, MakeLv(value));
  return new Operand{OperandIdentifier, {.symbol = symbol}, 7, "mail.zov"};
}

RV PairOf(const std::string& first, const std::string& second) {
  // Making each string may collect, so the tuple is protected until both have been appended.
  RV tuple = Protect(MakeTuple());
  AppendValue(tuple, MakeStringN(first.data(), static_cast<int32_t>(first.size())));
  AppendValue(tuple, MakeStringN(second.data(), static_cast<int32_t>(second.size())));
  return Unprotect1(tuple);
}

std::string TextOf(RV value) {
  EXPECT_EQ(value->type, STRING_RV);
  // The length comes from the value, so a zero byte in a result takes part in the comparison.
  return std::string(StringText(value), static_cast<size_t>(StringLength(value)));
}

TEST(Base64Builtins, EncodeStringsAndBytes) {
  EXPECT_EQ(TextOf(EncodeBase64Node(Literal("Man"), nullptr)), "TWFu");
  EXPECT_EQ(TextOf(EncodeBase64Node(Literal(""), nullptr)), "");
  // 57 bytes encode to 57 / 3 * 4 = 76 characters, a full line, and the line break follows even
  // though no more text does.
  EXPECT_EQ(TextOf(EncodeBase64Node(Literal(std::string(57, 'a')), nullptr)).substr(76), "\r\n");
  // The zero in the middle shows that the length decides where the data ends. The six-bit groups
  // are 63, 48, 3 and 62, hence "/wD+".
  RV bytes = MakeByte("\xff\x00\xfe", 3);
  EXPECT_EQ(TextOf(EncodeBase64Node(Bound(bytes), nullptr)), "/wD+");
}

TEST(Base64Builtins, DecodeGivesABytesValue) {
  RV decoded = DecodeBase64Node(Literal("TW\r\nFu TQ=="), nullptr);
  ASSERT_EQ(decoded->type, BYTE_RV);
  // The line break and the space are skipped: "TWFu" gives three bytes and "TQ==" one. A wrong
  // length stops the test before memcmp could read past the data.
  ASSERT_EQ(AsByte(decoded)->length, 4);
  EXPECT_EQ(std::memcmp(AsByte(decoded)->data, "ManM", 4), 0);
}

// The break comes before the first run as well. 74 characters fill one run, the 75th starts a
// second, and empty text gets no break.
TEST(Base64Builtins, SplitPutsALineBreakBeforeEveryRunOf74) {
  struct Case {
    std::string text;
    std::string split;
  } cases[] = {
      {"", ""},
      {"0123456789", "\r\n0123456789"},
      {std::string(74, 'a'), "\r\n" + std::string(74, 'a')},
      {std::string(75, 'a'), "\r\n" + std::string(74, 'a') + "\r\na"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(SplitBase64Node(Literal(c.text), nullptr)), c.split) << c.text;
}

TEST(Base64Builtins, IsWhitespace) {
  struct Case {
    std::string text;
    int32_t answer;
  } cases[] = {{" ", 1}, {"\t", 1}, {"\r", 1}, {"\x0b", 1}, {"\x0c", 1}, {"x", 0}, {std::string(1, '\0'), 0}, {"\xa0", 0}};
  for (const Case& c : cases) {
    RV answer = IsWhitespaceNode(Literal(c.text), nullptr);
    // The type must hold before IntegerOf reads the value, so a mismatch stops the test here.
    ASSERT_EQ(answer->type, REF_RV);
    EXPECT_EQ(IntegerOf(answer), c.answer) << int(c.text[0]);
  }
}

// In "aabb", taking out the inner "ab" brings the outer letters together as a new "ab", which must
// go too; a single pass would leave it. The zero-byte case gives its length explicitly, because a
// plain literal would end at the first zero.
TEST(Base64Builtins, RemoveOccuranceRemovesUntilNoneIsLeft) {
  struct Case {
    std::string text;
    std::string part;
    std::string result;
  } cases[] = {
      {"aabb", "ab", ""},
      {"a--b--c", "--", "abc"},
      {"none here", "xyz", "none here"},
      {std::string("a\0b\0c", 5), std::string(1, '\0'), "abc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextOf(RemoveOccuranceNode(Bound(PairOf(c.text, c.part)), nullptr)), c.result) << c.text;
}

// Each EXPECT_EXIT runs its statement in a child process, so the exit with code 1 does not end the
// test program. The expected text is a regular expression matched against the child's standard
// error, which is why literal parentheses are escaped.
TEST(Base64BuiltinsDeathTest, WrongOperandsAreRunTimeErrors) {
  EXPECT_EXIT(IsWhitespaceNode(Literal("ab"), nullptr), ::testing::ExitedWithCode(1),
              "mail.zov line 7, iswhitespace requires string of length 1");
  EXPECT_EXIT(DecodeBase64Node(Bound(MakeInteger(3)), nullptr), ::testing::ExitedWithCode(1),
              "mail.zov line 7, decodebase64 requires string");
  EXPECT_EXIT(EncodeBase64Node(Bound(MakeInteger(3)), nullptr), ::testing::ExitedWithCode(1),
              "mail.zov line 7, encodebase64 requires byte or string");
  EXPECT_EXIT(SplitBase64Node(Bound(MakeTuple()), nullptr), ::testing::ExitedWithCode(1),
              "mail.zov line 7, splitbase64 requires string");
  EXPECT_EXIT(RemoveOccuranceNode(Literal("ab"), nullptr), ::testing::ExitedWithCode(1),
              "mail.zov line 7, removeoccurance requires tuple of order 2");
  // The order is right but the second element is an integer, so this gets past the order check and
  // reaches the one on element types.
  RV mixed = Protect(MakeTuple());
  AppendValue(mixed, MakeString("ab"));
  AppendValue(mixed, MakeInteger(1));
  EXPECT_EXIT(RemoveOccuranceNode(Bound(Unprotect1(mixed)), nullptr), ::testing::ExitedWithCode(1),
              "removeoccurance expects tuple of format \\(string_rv, string_rv\\)");
  // An empty part would match everywhere without shortening the text, so removing until none is
  // left could not finish.
  EXPECT_EXIT(RemoveOccuranceNode(Bound(PairOf("ab", "")), nullptr), ::testing::ExitedWithCode(1),
              "mail.zov line 7, removeoccurance 2nd arg is null string");
}

}  // namespace
