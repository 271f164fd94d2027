// Report numbers: text to integer and real, digit fields, printed integers, money rounding
// and the amount formatter, all on a thread in report arithmetic as the report thread runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "platform/exceptions/reportarithmetic.h"
#include "reports/runtime/numbers.h"
#include "reports/runtime/tests/printcapture.h"

namespace {

using namespace std::string_literals;

// The rounding mode belongs to a thread, so the body runs on one of its own, with the arithmetic
// object alive for as long as the body runs. The join before returning lets bodies capture the
// caller's locals by reference.
void InReportMode(const std::function<void()>& body) {
  std::thread thread([&] {
    platform::ReportArithmetic arithmetic;
    body();
  });
  thread.join();
}

// Returns the first width characters of a buffer of twenty, the most FormatFloat writes. A place
// left unwritten shows as '#', and a negative width gives an empty text.
std::string Formatted(double value, int32_t width, int32_t decimals) {
  std::string field(20, '#');
  FormatFloat(value, width, decimals, field.data());
  return field.substr(0, static_cast<size_t>(std::max(width, 0)));
}

TEST(ReportArithmetic, RoundsSumsTowardZero) {
  // Volatile keeps the compiler from adding the constants itself, which would bypass the thread's
  // rounding mode.
  volatile double tenth = 0.1;
  volatile double fifth = 0.2;
  bool sumIsThreeTenths = false;
  InReportMode([&] { sumIsThreeTenths = tenth + fifth == 0.3; });
  EXPECT_TRUE(sumIsThreeTenths);
  // The same sum on the test's own thread, after the other has ended, shows that its rounding was
  // not changed.
  EXPECT_NE(tenth + fifth, 0.3) << "round to nearest gives 0.30000000000000004";
}

TEST(TextToInt, DigitsCountAMinusAnywhereTheRestIsPassedOver) {
  // The NUL case is written as two literals because \045 would be read as one octal escape; the s
  // suffix keeps the characters after the NUL. 4294967297 is 2^32 + 1, hence 1.
  struct Case {
    std::string text;
    int32_t length;
    int32_t value;
  } cases[] = {
      {"  -12 ", 6, -12},
      {"1-2", 3, -12},
      {"12AB3", 5, 123},
      {"12\0" "45"s, 5, 12},       // a NUL ends the digits
      {"12345", 3, 123},           // only the first length characters
      {"4294967297", 10, 1},       // wraps at 32 bits
      {"+1,234", 6, 1234},
  };
  InReportMode([&] {
    for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text.data(), c.length), c.value) << c.text;
  });
}

// Points and commas drop out of the digits, and the digits after the last point count as decimals:
// "1.2.3" is 123 with one decimal, so 12.3.
TEST(TextToFloat, TheLastPointPlacesTheDecimals) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"1,234.50", 1234.5},
      {"-.5", -0.5},
      {"1.2.3", 12.3},
      {"  7 ", 7.0},
      {"", 0.0},
  };
  InReportMode([&] {
    for (const Case& c : cases) {
      EXPECT_DOUBLE_EQ(TextToFloat(c.text.data(), static_cast<int32_t>(c.text.size())), c.value) << c.text;
    }
  });
}

// A number too wide for its field loses its high digits without notice: 12345 in 3 gives 345. With
// a minus the sign also takes a place, so -123 in 3 gives -23.
TEST(DigitFields, LeadingZerosOrBlanksAndTheSignBeforeTheFirstDigit) {
  struct Case {
    void (*routine)(int32_t, int32_t, char*);
    int32_t value;
    int32_t width;
    std::string field;
  } cases[] = {
      {IntToDigits, 7, 3, "007"},
      {IntToDigits, 42, 4, "0042"},
      {IntToDigits, 12345, 3, "345"},
      {FormatInt, 0, 1, "0"},
      {FormatInt, 0, 4, "   0"},
      {FormatInt, 12345, 3, "345"},
      {FormatInt, 1002, 6, "  1002"},
      {FormatInt, -42, 5, "  -42"},
      {FormatInt, -123, 3, "-23"},
      {FormatInt, -105, 6, "  -105"},
  };
  for (const Case& c : cases) {
    // The extra '#' after the field must survive, which shows that the routines neither write past
    // the width nor add a NUL.
    std::string field(c.width + 1, '#');
    c.routine(c.value, c.width, field.data());
    EXPECT_EQ(field, c.field + "#") << c.value << " in " << c.width;
  }
}

TEST(PrintedIntegers, FieldsBlanksAndPlainDecimal) {
  // INT32_MIN has no positive counterpart in 32 bits, so its digits can't come from simply
  // negating it as an int32_t.
  EXPECT_EQ(Printed([] { IntToText(INT32_MIN); }), "-2147483648");
  EXPECT_EQ(Printed([] { IntToText(0); }), "0");
  EXPECT_EQ(Printed([] { IntToText(-907); }), "-907");
  EXPECT_EQ(Printed([] { IntToText(INT32_MAX); }), "2147483647");
  EXPECT_EQ(Printed([] { PrintInt(-42, 5); }), "  -42");
  // A width of 30 prints only 20 characters, 19 blanks and the digit.
  EXPECT_EQ(Printed([] { PrintInt(7, 30); }), std::string(19, ' ') + "7");
  EXPECT_EQ(Printed([] { PrintIntOrBlank(0, 3); }), "   ");
  EXPECT_EQ(Printed([] { PrintIntOrBlank(12, 3); }), " 12");
}

TEST(RoundCents, HalvesRoundAwayFromZeroOnBothSides) {
  InReportMode([] {
    // The double nearest 2.675 lies slightly below it, yet it must still count as a half and go to
    // 2.68.
    EXPECT_EQ(Formatted(RoundCents(-2.675), 6, 2), " -2.68");
    EXPECT_EQ(Formatted(RoundCents(2.675), 6, 2), "  2.68");
    EXPECT_EQ(RoundCents(0.004999), 0.0);
    // Compared with a tolerance of a few last places, since arithmetic that rounds toward zero can
    // miss the literal's last bit.
    EXPECT_DOUBLE_EQ(RoundCents(0.005), 0.01);
    EXPECT_DOUBLE_EQ(RoundCents(-0.005), -0.01);
    // Beyond the 32-bit integers the cents are still there.
    EXPECT_EQ(Formatted(RoundCents(123456789.125), 14, 2), "  123456789.13");
    EXPECT_DOUBLE_EQ(RoundCentsPositive(1.234), 1.23);
  });
}

// When the rounded number is too wide, decimals go first and stars come last; unlike FormatInt, no
// high digit is ever dropped in these cases. 999.996 rounds to 1000.00, seven characters for a
// width of 6, so it prints as 1000.0.
TEST(FormatFloat, WidthDecimalsRoundingAndSign) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int32_t width, decimals;
    std::string field;
  } cases[] = {
      {1234.567, 10, 2, "   1234.57"},
      {-0.004, 6, 2, " -0.00"},        // a negative amount that rounds to zero keeps its sign
      {123456.7, 8, 2, "123456.7"},    // one decimal given up
      {0.5, 4, 0, "   1"},
      {9.999, 5, 2, "10.00"},
      {99.5, 4, 0, " 100"},
      {0.5, 6, 2, "  0.50"},
      {-1234.5, 10, 2, "  -1234.50"},
      {5.0, 6, 9, "5.0000"},           // decimals cut to the width less two
      {999.996, 6, 2, "1000.0"},       // the carry gives up a decimal, not a digit
      {-99.996, 6, 2, "-100.0"},
      {1234567.0, 6, 0, "******"},     // too wide even without decimals
      {-123.0, 3, 0, "***"},           // no place left for the sign
      {1e19, 20, 0, "10000000000000000000"},
      {1e20, 20, 0, std::string(20, '*')},
      {infinity, 10, 2, "**********"},
      {-infinity, 4, 1, "****"},
      {std::numeric_limits<double>::quiet_NaN(), 5, 2, "*****"},
  };
  InReportMode([&] {
    for (const Case& c : cases) {
      EXPECT_EQ(Formatted(c.value, c.width, c.decimals), c.field) << c.value << " in " << c.width << "." << c.decimals;
    }
  });
}

TEST(FormatFloat, ADivisionByZeroFillsTheField) {
  InReportMode([] {
    // Volatile leaves the division to run time, where it gives infinity and the report carries on.
    volatile double zero = 0.0;
    EXPECT_EQ(Formatted(123.45 / zero, 10, 2), "**********");
  });
}

TEST(FormatFloat, WritesAtMostTwentyCharacters) {
  InReportMode([] {
    // Calls FormatFloat directly, as Formatted has room for only 20 characters. 15 blanks and
    // "12.50" make 20, and the last ten places stay untouched.
    std::string field(30, '#');
    FormatFloat(12.5, 30, 2, field.data());
    EXPECT_EQ(field, std::string(15, ' ') + "12.50" + std::string(10, '#'));
  });
}

TEST(Totals, ZeroTotalsClearsAllOfThem) {
  // The totals are global, so they are first set to a nonzero value; otherwise zeros left from the
  // start would pass.
  for (double& total : TotalsArray) total = 1.5;
  ZeroTotals();
  for (double total : TotalsArray) EXPECT_EQ(total, 0.0);
  EXPECT_EQ(TotalFieldWidth, 10);
}

}  // namespace
