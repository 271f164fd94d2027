// Report texts: printing counted, repeated and NUL-terminated texts, and trimmed copies of
// fixed-width fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "reports/runtime/lists.h"
#include "reports/runtime/system.h"
#include "reports/runtime/tests/printcapture.h"
#include "reports/runtime/texts.h"

namespace {

using namespace std::string_literals;

// Runs the printing calls inside Printed, which returns what they wrote as a string, and hands
// fixed-width fields to DupField to compare the trimmed copy with the text expected.
TEST(PrintedTexts, CountsRepeatsAndNulsSkipped) {
  struct Case {
    const char* what;
    std::function<void()> body;
    std::string printed;
  } cases[] = {
      {"text", [] { PrintText("abc"); }, "abc"},
      {"empty text", [] { PrintText(""); }, ""},
      {"chars with a NUL", [] { PrintChars("a\0b", 3); }, "ab"},
      {"chars of a negative count", [] { PrintChars("ab", -1); }, ""},
      {"repeated", [] { PrintRepeated(3, '_'); }, "___"},
      {"repeated 0 times", [] { PrintRepeated(0, '_'); }, ""},
      {"blanks", [] { PrintBlanks(2); }, "  "},
      {"-3 blanks", [] { PrintBlanks(-3); }, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Printed(c.body), c.printed) << c.what;

  // With NULs printed a counted run keeps them.
  EXPECT_EQ(Printed([] {
              // The flag outlives this lambda, so it is cleared again before the end; left set,
              // later counted texts would keep their NULs too.
              RtFlags().printNuls = true;
              PrintChars("a\0b", 3);
              RtFlags().printNuls = false;
            }),
            "a\0b"s);
  EXPECT_EQ(TextLength("abc"), 3);
}

// The count bounds the copy and a NUL ends it sooner; then trailing bytes go while they are no
// higher than a blank. 0xE9 is -23 as a signed byte, so it goes too, while the blank inside "A B"
// stays.
TEST(DupField, CopiesUpToTheNulWithoutTrailingBlanksOrControls) {
  struct Case {
    std::string field;
    int32_t n;
    std::string text;
  } cases[] = {
      {"AB        ", 10, "AB"},
      {"          ", 10, ""},
      {"A B  ", 5, "A B"},
      {"AB\0CD  "s, 7, "AB"},
      {"AB\x01\xE9 \t", 6, "AB"},  // bytes not above blank as signed bytes
      {"ABCDEF", 3, "ABC"},
      {"ABC", 0, ""},
      {std::string(1100, 'x'), 1100, std::string(1023, 'x')},  // at most 1,023 bytes
  };
  for (const Case& c : cases) {
    char* text = DupField(c.field.data(), c.n);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), c.text) << '"' << c.field << "\" " << c.n;
    // The copy belongs to the caller and goes back through FreeMem.
    FreeMem(text);
  }
}

}  // namespace
