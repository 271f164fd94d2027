// Blank and zero tests of fixed-width fields, record image and text copies, and number
// texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tarvowin/drawing/fieldtexts.h"
#include "tarvowin/qfm/layoutfield.h"

namespace {

// Runs the field helpers over small tables of inputs and expected results, and streams a label
// into many checks to name the failing case. The zero test goes through a LayoutField whose
// pointers are aimed at local variables, so changing a variable changes the field. The copy,
// quoting and number tests prefill their buffers with a letter, which exposes bytes written past
// the requested count.
TEST(FieldTexts, BlankTests) {
  struct Case {
    std::string bytes;
    bool blankField;
    bool blankTail;
  } cases[] = {
      {"\xA0", true, true},
      {"  \t ", true, true},
      {std::string("\0x", 2), true, true},
      {"x  ", false, true},
      {" x ", false, false},
      {"\x80\xFF!", false, false},
  };
  for (const Case& c : cases) {
    // size() includes an embedded NUL, so "\0x" is passed with length 2 and is blank through its
    // first byte alone.
    const int32_t length = static_cast<int32_t>(c.bytes.size());
    EXPECT_EQ(IsBlankField(c.bytes.data(), length), c.blankField) << c.bytes;
    EXPECT_EQ(IsBlankTail(c.bytes.data(), length), c.blankTail) << c.bytes;
  }
}

TEST(FieldTexts, ZeroValuesByFieldKind) {
  double real = 0;
  int32_t integer = 0;
  // The high byte is negative as a signed char, so it falls under the limit of 32 and counts as
  // blank.
  char text[4] = {' ', '\xE9', ' ', ' '};
  LayoutField field{};
  field.length = 4;
  field.text = text;
  struct Case {
    const char* what;
    uint32_t flags;
    double real;
    int32_t integer;
    bool zero;
  } cases[] = {
      {"real within a millionth", kFieldReal, 0.000001, 1, true},
      {"real above it", kFieldReal, 0.0000011, 0, false},
      {"real that is no number", kFieldReal, std::nan(""), 1, true},
      {"integer 0", kFieldInteger, 5, 0, true},
      {"integer -1", kFieldInteger, 0, -1, false},
      {"text of blanks and a high byte", kFieldText, 1, 1, true},
  };
  for (const Case& c : cases) {
    real = c.real;
    integer = c.integer;
    field.flags = c.flags;
    // The pointer must match the flag, since the flag decides how many bytes are read and as what
    // type. A text field also gets the integer's address, but only its text and length are looked
    // at.
    field.value = (c.flags & kFieldReal) ? static_cast<void*>(&real) : static_cast<void*>(&integer);
    EXPECT_EQ(IsZeroValue(field), c.zero) << c.what;
  }
  text[2] = 'a';
  field.flags = kFieldText;
  EXPECT_FALSE(IsZeroValue(field));
  EXPECT_TRUE(IsZeroReal(-0.000001));
  EXPECT_FALSE(IsZeroReal(-0.0000011));
}

TEST(FieldTexts, CompareInts) {
  // Subtracting these two would overflow, so the pair shows that the order comes from comparisons.
  EXPECT_EQ(CompareInts(INT32_MIN, INT32_MAX), -1);
  EXPECT_EQ(CompareInts(3, 3), 0);
  EXPECT_EQ(CompareInts(INT32_MAX, -1), 1);
}

TEST(FieldTexts, RecordImagesAndCopies) {
  char record[70];
  std::memset(record, 'r', sizeof record);
  // With size 66, bytes 0-3 and 60-65 are cleared, while the last four of the 70 lie beyond the
  // size and keep their letter.
  ClearRecordKeepKey(record, 66);
  EXPECT_EQ(std::string(record, 4), std::string(4, '\0'));
  EXPECT_EQ(std::string(record + 4, 56), std::string(56, 'r'));
  EXPECT_EQ(std::string(record + 60, 10), std::string(6, '\0') + "rrrr");

  char padded[8];
  std::memset(padded, 'x', sizeof padded);
  PadCopy(padded, "abc", 6);
  // Six bytes are written, three letters and three blanks; no NUL follows, so the seventh byte is
  // still x.
  EXPECT_EQ(std::string(padded, 8), "abc   xx");
  PadCopy(padded, "abcdefgh", 6);
  EXPECT_EQ(std::string(padded, 8), "abcdefxx");
  BlankFill(padded, 2);
  EXPECT_EQ(std::string(padded, 8), "  cdefxx");

  char* zeroed = static_cast<char*>(AllocateZeroed(16));
  EXPECT_EQ(std::string(zeroed, 16), std::string(16, '\0'));
}

TEST(FieldTexts, CsvQuotes) {
  struct Case {
    std::string source;
    int32_t count;
    std::string quoted;
  } cases[] = {
      {"a\"b\"c", 5, "a\"\"b\"\"c"},
      {"\"\"\"", 3, "\"\"\"\"\"\""},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"abc", -1, ""},
  };
  for (const Case& c : cases) {
    char destination[16];
    std::memset(destination, 'x', sizeof destination);
    QuoteCsv(destination, c.source.data(), c.count);
    // The string is built up to the first NUL, so counts of 0 and -1 give an empty text only
    // because the terminator is written even when nothing is copied.
    EXPECT_EQ(std::string(destination), c.quoted) << c.source;
  }
}

TEST(FieldTexts, CutAtWord) {
  struct Case {
    const char* word;
    const char* text;
    bool found;
    const char* left;
  } cases[] = {
      {"Bold", "Arial Bold", true, "Arial"},
      {"Italic", "Times Italic Bold", true, "Times"},
      {"Bold", "Bold", true, ""},
      {"Bold", "Arial", false, "Arial"},
      {"Bold", "Bol", false, "Bol"},
  };
  for (const Case& c : cases) {
    char text[32];
    // CutAtWord writes a NUL into its text, so the literal is first copied to a writable array.
    std::strcpy(text, c.text);
    EXPECT_EQ(CutAtWord(c.word, text), c.found) << c.text;
    EXPECT_STREQ(text, c.left) << c.text;
  }
}

TEST(FieldTexts, NumbersAsTexts) {
  struct Case {
    int32_t value;
    int32_t width;
    const char* text;
  } cases[] = {{1234, 3, "234"}, {0, 4, "    "}, {7, 3, "  7"}, {1050, 6, "  1050"}};
  for (const Case& c : cases) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    FormatRightAligned(c.value, c.width, buffer);
    // The width is passed because no terminator is written. For 1234 in width 3 the digits 4, 3
    // and 2 fill the buffer from the right and the 1 is dropped.
    EXPECT_EQ(std::string(buffer, c.width), c.text) << c.value;
    EXPECT_EQ(buffer[c.width], 'x') << c.value;
  }
  struct Code {
    const char* code;
    int32_t value;
  } codes[] = {{"07", 7}, {"99", 99}, {"AA", 100}, {"AB", 101}, {"BA", 126}, {"ZZ", 775}};
  // "BA" is 1 x 26 + 0 + 100 = 126, and "ZZ" is 25 x 26 + 25 + 100 = 775.
  for (const Code& c : codes) EXPECT_EQ(TwoCharCodeValue(c.code), c.value) << c.code;
}

}  // namespace
