// ScanArgs over command lines and reply lines.
#include <gtest/gtest.h>

#include <cstring>

#include "common/scanargs.h"

namespace {

TEST(ScanArgs, NumbersAndWords) {
  int32_t number = 99;
  char first[32] = "";
  char second[32] = "";
  const char* text = "12 \"two words\" x";
  // The quotes group two words into one field and are not stored. The returned position is the
  // terminator, since the whole text was used.
  const char* end = ScanArgs(text, "%d%s%s", {ScanNumber(number), ScanWord(first), ScanWord(second)});
  EXPECT_EQ(number, 12);
  EXPECT_STREQ(first, "two words");
  EXPECT_STREQ(second, "x");
  EXPECT_EQ(end, text + std::strlen(text));
}

TEST(ScanArgs, NumberRuns) {
  // A minus sign inside a run of digits negates the number without ending it, so "7-3" is -73.
  // 4294967297 is 2^32 + 1, which leaves 1.
  struct Case {
    const char* text;
    int32_t first;
    int32_t second;
  } cases[] = {
      {"-5 7", -5, 7},
      {"7-3 8", -73, 8},
      {"  \t\r\n42 0", 42, 0},
      {"4294967297 1", 1, 1},   // wraps at 32 bits
      {"abc 5", 0, 0},          // not a number: 0, nothing consumed, the second reads 0 too
  };
  for (const Case& c : cases) {
    // 99 is in no row, so a stored 0 can be told from a field left alone.
    int32_t first = 99;
    int32_t second = 99;
    ScanArgs(c.text, "%d %d", {ScanNumber(first), ScanNumber(second)});
    EXPECT_EQ(first, c.first) << c.text;
    EXPECT_EQ(second, c.second) << c.text;
  }
}

// Scanning stops right behind the word or its closing quote, leaving the blank for the next field
// to skip. The other kind of quote is an ordinary character inside quotes.
TEST(ScanArgs, Words) {
  struct Case {
    const char* text;
    const char* word;
    const char* rest;  // what the text position points at afterwards
  } cases[] = {
      {"plain next", "plain", " next"},
      {"'single quoted' next", "single quoted", " next"},
      {"\"has 'inner'\" next", "has 'inner'", " next"},
      {"\"unclosed quote", "unclosed quote", ""},
      {"\"\" next", "", " next"},
      {"tab\tnext", "tab", "\tnext"},
  };
  for (const Case& c : cases) {
    // The old text shows that an empty quoted word does overwrite its destination.
    char word[32] = "old";
    const char* end = ScanArgs(c.text, "%s", {ScanWord(word)});
    EXPECT_STREQ(word, c.word) << c.text;
    EXPECT_STREQ(end, c.rest) << c.text;
  }
}

TEST(ScanArgs, LongWordIsCutToItsDestination) {
  char small[4] = "";
  char after[8] = "";
  char guard[4] = "zz";
  // Three letters and the terminator fit. The rest of the long word is still consumed, otherwise
  // the second field would read "defgh".
  ScanArgs("abcdefgh ok", "%s %s", {ScanWord(small), ScanWord(after)});
  EXPECT_STREQ(small, "abc");
  EXPECT_STREQ(after, "ok");
  EXPECT_STREQ(guard, "zz");
}

TEST(ScanArgs, FieldsPastTheEndKeepTheirValues) {
  int32_t number = 1;
  int32_t missing = 77;
  char word[8] = "keep";
  const char* text = "5   ";
  // The blanks are skipped before the end is noticed, so the position is text + 4. A field that
  // meets the end stores nothing, unlike "abc" above, which stores 0.
  const char* end = ScanArgs(text, "%d %s %d", {ScanNumber(number), ScanWord(word), ScanNumber(missing)});
  EXPECT_EQ(number, 5);
  EXPECT_STREQ(word, "keep");
  EXPECT_EQ(missing, 77);
  EXPECT_EQ(end, text + 4);
}

TEST(ScanArgs, OtherConversionsAndLiteralsUseNoDestination) {
  int32_t number = 0;
  char word[8] = "";
  // Only %d and %s take a destination; the x, %c, comma and colon use up neither text nor a field.
  ScanArgs("31 May", "x%c,%d:%s", {ScanNumber(number), ScanWord(word)});
  EXPECT_EQ(number, 31);
  EXPECT_STREQ(word, "May");
}

}  // namespace
