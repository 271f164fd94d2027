// The value rules of report routines: text and real compares, real to integer, field copies,
// list cells, printing with its NUL and ESC rules, system calls, the parameter text, command
// lines and the small field helpers of the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>

#include "platform/base/arith.h"
#include "platform/exceptions/reportarithmetic.h"
#include "reports/runtime/commandline.h"
#include "reports/runtime/core.h"
#include "reports/runtime/globalframe.h"
#include "reports/runtime/hostservices.h"
#include "reports/runtime/system.h"
#include "reports/runtime/viewer.h"

namespace {

using namespace std::string_literals;

// Window-mode output with no window: what the report prints reaches the viewer.
class RecordingViewer : public ReportViewer {
 public:
  std::string text;
  // Bytes are kept in the order they arrive, NULs included, so a test can compare the exact
  // output.
  void Char(uint8_t byte) override { text += static_cast<char>(byte); }
  // The remaining overrides only satisfy the interface; these tests look at characters alone.
  void Page(int32_t, int32_t) override {}
  void Font(std::string_view, int32_t) override {}
  void Coord(int32_t, int32_t) override {}
  void Rect(int32_t, int32_t) override {}
  void Bitmap(const std::string&, int32_t, int32_t) override {}
  void EndRun() override {}
  int32_t PageCount() override { return 1; }
  bool WindowMessage(platform::HWND, uint32_t, platform::WPARAM, platform::LPARAM, platform::LRESULT*) override {
    return false;
  }
};

// The run-time flags and the viewer are process-wide, so each test in this fixture starts from
// default flags with its own viewer and leaves neither behind.
class Printed : public ::testing::Test {
 protected:
  void SetUp() override {
    RtFlags() = RuntimeFlags{};
    SetReportViewer(&viewer);
  }
  void TearDown() override {
    // The viewer is a member of the fixture and dies with it, so the runtime must let go of the
    // pointer here.
    SetReportViewer(nullptr);
    RtFlags() = RuntimeFlags{};
  }
  RecordingViewer viewer;
};

// The results are compared as exactly -1, 0 or 1, not merely by sign. "b" against "abc" shows that
// the first differing byte decides before length does.
TEST(RtStrCmp, ComparesSignedBytesWithTrailingBlanksOfNoAccount) {
  struct Case {
    std::string a, b;
    int32_t order;
  } cases[] = {
      {"abc", "abc  ", 0},      // 3 against 5 characters, the rest blanks
      {"abc  ", "abc", 0},
      {"ab\xE9", "abz", -1},    // 0xE9 is negative as a signed byte
      {"abc", "abc\x80", 1},    // past the shorter text a blank meets 0x80
      {"abc", "abc\x01", 1},    // and 0x01 orders below a blank
      {"abc", "abd", -1},
      {"b", "abc", 1},
      {"", "  ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RtStrCmp(c.a, c.b), c.order) << '"' << c.a << "\" against \"" << c.b << '"';
}

// With a NaN on either side, greater, greater-or-equal and equal hold while the other three fail.
// So less-or-equal is not the same as "less or equal" put together: equal is true there and
// RtFloatLe is false.
TEST(RtFloat, AnUnorderedPairIsGreaterAndEqualButNotLessOrUnequal) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a, b;
    bool lt, gt, le, ge, eq, ne;
  } cases[] = {
      {1, 2, true, false, true, false, false, true},
      {2, 1, false, true, false, true, false, true},
      {1, 1, false, false, true, true, true, false},
      {nan, 1, false, true, false, true, true, false},
      {1, nan, false, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " against " + std::to_string(c.b));
    EXPECT_EQ(RtFloatLt(c.a, c.b), c.lt);
    EXPECT_EQ(RtFloatGt(c.a, c.b), c.gt);
    EXPECT_EQ(RtFloatLe(c.a, c.b), c.le);
    EXPECT_EQ(RtFloatGe(c.a, c.b), c.ge);
    EXPECT_EQ(RtFloatEq(c.a, c.b), c.eq);
    EXPECT_EQ(RtFloatNe(c.a, c.b), c.ne);
  }
}

TEST(RealToInteger, TruncatesAndGivesTheSmallestIntegerForWhatDoesNotFit) {
  // Stays alive for the whole test, so the divisions in the table below run under the report's
  // arithmetic settings.
  platform::ReportArithmetic arithmetic;
  // Volatile keeps the compiler from folding the divisions, so they really happen at run time.
  volatile double zero = 0.0;
  struct Case {
    double real;
    int32_t integer;
  } cases[] = {
      {2.999, 2},
      {-0.5, 0},
      {-2.7, -2},
      {2147483647.9, 2147483647},
      {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
      {1.0 / zero, INT32_MIN},  // division by zero gives an infinity, no trap
      {-1.0 / zero, INT32_MIN},
      {3e9, INT32_MIN},
  };
  // Truncation comes before the range counts: 2147483647.9 still fits as 2147483647, while 3e9
  // does not and gives INT32_MIN, as NaN and the infinities do.
  for (const Case& c : cases) EXPECT_EQ(DoubleToInt32(c.real), c.integer) << c.real;
}

TEST(CopyToField, CopiesUpToTheNulThenBlanks) {
  struct Case {
    const char* text;
    size_t width;
    std::string field;
  } cases[] = {
      {"AB", 5, "AB   "},
      {"ABCDEFG", 3, "ABC"},
      {"", 2, "  "},
  };
  for (const Case& c : cases) {
    // The '#' filling shows up in the result if the copy leaves a byte of the field unwritten.
    std::string field(c.width, '#');
    CopyToField(field, c.text);
    EXPECT_EQ(field, c.field) << c.text;
  }
}

TEST(ListCells, FollowNLinksFromTheHead) {
  ListCell<double> cells[3];
  cells[0].link = &cells[1];
  cells[1].link = &cells[2];
  // Cell n gets n + 0.5, so the value read back tells which cell the walk reached.
  for (int32_t n = 0; n < 3; ++n) RtListSetValue(&cells[0], n, n + 0.5);
  EXPECT_EQ(RtListGet(&cells[0], 0), 0.5);
  EXPECT_EQ(RtListGet(&cells[0], 2), 2.5);
  EXPECT_EQ(RtListNext(&cells[0], 1), &cells[2]);
  // Asking for the link of the last cell is allowed and gives null; only walking beyond that cell
  // is an error.
  EXPECT_EQ(RtListNext(&cells[0], 2), nullptr);
  ListCell<double> extra;
  // Hangs the extra cell behind cell 2, which makes it number 3 from the head, and the next call
  // reaches it by that number.
  RtListSetLink(&cells[0], 2, &extra);
  RtListSetValue(&cells[0], 3, 9.0);
  EXPECT_EQ(extra.value, 9.0);
}

TEST(ListCellsDeathTest, AWalkPastTheEndEndsTheReportWithAMessage) {
  // The threadsafe style runs the test binary anew for the dying statement instead of going on in
  // a plain fork, which matters once other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ListCell<int32_t> head;
  // The head has no link, so one step already leaves the list.
  EXPECT_EXIT(RtListGet(&head, 1), ::testing::ExitedWithCode(1), "list has no cell 1");
}

// kLineEnd is the four bytes CR, LF, 0, 0. The first print loses both NULs and the second keeps
// them; the s suffix on the expected text stops it from ending at the first NUL.
TEST_F(Printed, TheLineEndPrintsCrLfAndItsNulsOnlyAfterSystemCallA) {
  RtPrintN("A");
  RtPrint4(kLineEnd);
  RtSysCall("A", {});
  RtPrintN("A");
  RtPrint4(kLineEnd);
  EXPECT_EQ(viewer.text, "A\r\nA\r\n\0\0"s);
}

TEST_F(Printed, AnEscapeThatReportCodePrintsGoesOutAsABlank) {
  // The literal is split because a hex escape would otherwise take the "e" of "end" as another
  // digit.
  RtPrintN("A\x1b" "end\nB");
  // The counts 2, -1 and 9 give "xy", nothing and "xyz": a count beyond the text is cut to it.
  RtPrintCounted("xyz", 2);
  RtPrintCounted("xyz", -1);
  RtPrintCounted("xyz", 9);
  EXPECT_EQ(viewer.text, "A end\nBxyxyz");
}

TEST_F(Printed, SystemCallsSelectedByTheLastCharacter) {
  // The time text is exactly 24 characters and fills the array without a closing NUL, so the
  // checks below pass its size along.
  char time[24];
  RtSysCall("T", time);
  EXPECT_TRUE(std::regex_match(std::string(time, sizeof time),
                               std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 1-3][0-9] "
                                          "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] [0-9]{4}")))
      << std::string(time, sizeof time);

  char id[4];
  RtSysCall("P", id);
  // Puts the four result bytes together low byte first, the order in which RtSysCall writes
  // integers.
  EXPECT_EQ(static_cast<uint8_t>(id[0]) | static_cast<uint8_t>(id[1]) << 8 | static_cast<uint8_t>(id[2]) << 16 |
                static_cast<uint8_t>(id[3]) << 24,
            getpid());

  // The bytes 2A 01 00 00 are read low byte first: 0x2A + 0x01 * 256 = 0x12A. The s suffix keeps
  // the NULs and the selecting "Z" behind them in the operand.
  RtSysCall("\x2a\x01\0\0Z"s, {});
  EXPECT_EQ(RtFlags().keptValue, 0x12a);
  RtFlags().endOfFile = true;
  RtSysCall("I", {});
  EXPECT_FALSE(RtFlags().endOfFile);
  RtSysCall("D", {});
  EXPECT_TRUE(RtFlags().checksumChecksOff);
  RtSysCall("0", {});
  // "F" and "#" select no operation and must leave the output alone.
  RtSysCall("F", {});
  RtSysCall("#", {});
  EXPECT_EQ(viewer.text, "\0"s) << "only system call 0 prints";
}

// The last case has 70 + 11 = 81 characters, so the final three, "ijk", are cut. Shorter texts are
// filled with blanks to 78: "x a_b" is 5 characters and gets 73.
TEST(ParameterText, IsCutAt78WithUnderscoresAsBlanksAndMarked) {
  struct Case {
    std::string text;
    std::string parameters;
  } cases[] = {
      {"", std::string(78, ' ')},
      {"x a_b", "x a b" + std::string(73, ' ')},
      {std::string(70, 'a') + "_bcdefghijk", std::string(70, 'a') + " bcdefgh"},
  };
  for (const Case& c : cases) {
    SetParameterText(c.text);
    // The field is read by its width, since it is blank-padded and need not end in a NUL.
    EXPECT_EQ(std::string(Globals().parameters, kParameterTextWidth), c.parameters);
    EXPECT_EQ(Globals().xMark, 'X');
    EXPECT_EQ(std::string(Globals().wordSize, 2), "32");
    EXPECT_EQ(Globals().lockTableMode, 'Y');
  }
}

// Quoted turns quotes, control characters and ESC into blanks, so data cannot close its own quotes
// or begin a new command. Text keeps quotes but still blanks the line feed, which would end the
// command early.
TEST(CommandLine, DataCannotEndOrStartALine) {
  struct Case {
    CommandLine line;
    std::string text;
  } cases[] = {
      {CommandLine("font").Quoted("Courier New").Number(8), "\x1b" "font \"Courier New\" 8\n"},
      {CommandLine("name").Quoted("a\"b\nc\x1b" "d\re\ff"), "\x1b" "name \"a b c d e f\"\n"},
      {CommandLine("runwait").Text("p \"q\"\nr"), "\x1b" "runwait p \"q\" r\n"},
      {CommandLine("coord").Number(-5).Number(INT32_MIN), "\x1b" "coord -5 -2147483648\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line.Line(), c.text);
}

// Bytes below a blank count as blanks. A hyphen ends a word, and a leading one is a word by
// itself: from "-ab" keeping gives "-" and dropping gives "ab". The blank after a dropped word
// goes too.
TEST(FieldHelpers, WorkInPlaceAndKeepTheWidth) {
  using Helper = void (*)(std::span<char>);
  struct Case {
    Helper helper;
    const char* name;
    std::string field;
    std::string result;
  } cases[] = {
      {SkipLeadingBlanks, "skip", "  ab ", "ab   "},
      {SkipLeadingBlanks, "skip", "    ", "    "},
      {SkipLeadingBlanks, "skip", "\t\x01x", "x  "},
      {KeepFirstWord, "keep", "  ab1 cd", "ab1     "},
      {KeepFirstWord, "keep", "-ab", "-  "},
      {DropFirstWord, "drop", " ab cd", "cd    "},
      {DropFirstWord, "drop", "word", "    "},
      {DropFirstWord, "drop", "-ab", "ab "},
      {DropFirstWord, "drop", "ab-cd", "-cd  "},
  };
  for (const Case& c : cases) {
    // The helpers change the field in place, so each works on a copy; comparing whole strings also
    // checks that the width stayed the same.
    std::string field = c.field;
    c.helper(field);
    EXPECT_EQ(field, c.result) << c.name << " of \"" << c.field << '"';
  }
}

TEST(FieldHelpers, TwoDigitsPaddingBytesAndClosingUp) {
  struct Digits {
    const char* text;
    int32_t value;
  } digits[] = {{"42x", 42}, {"7x", 7}, {" 5", 5}, {"x9", 9}, {"xx", 0}};
  // Only the first two characters count, and one that is not a digit adds nothing: "7x" is 7
  // rather than 70, and "x9" is 9.
  for (const Digits& d : digits) EXPECT_EQ(TwoDigitValue(d.text), d.value) << d.text;

  char padded[6] = {'a', 'b', 0, 'z', 'z', 'z'};
  // Blanks run from the NUL at offset 2 up to the width of 5; the last "z" lies outside and must
  // survive.
  PadWithBlanks(padded, 5);
  EXPECT_EQ(std::string(padded, 6), "ab   z");

  EXPECT_EQ(SameBytes("abcX", "abcY", 3), 1);
  EXPECT_EQ(SameBytes("abcX", "abcY", 4), 0);

  char buffer[] = "ab   |cd|";
  // The field of 5 holds "ab" and three blanks. The 4 bytes after it, "|cd|", move left by three
  // to follow "ab", and the three places freed at the end become blanks.
  CloseUpField(buffer, 5, 4);
  EXPECT_STREQ(buffer, "ab|cd|   ");

  // Months count from 0, so 1 is February, with its 28 days of a common year, and 11 is December;
  // 12 lies past the table and gives 0.
  EXPECT_EQ(DaysInMonthTable(1), 28);
  EXPECT_EQ(DaysInMonthTable(11), 31);
  EXPECT_EQ(DaysInMonthTable(12), 0);
}

}  // namespace
