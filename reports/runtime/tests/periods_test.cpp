// Period arithmetic against the current period and the report's period range, the date
// printer and the field printer.
#include "reports/runtime/periods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "reports/runtime/dates.h"
#include "reports/runtime/tests/printcapture.h"
#include "reports/runtime/usercontext.h"

namespace {

// Built from data and size because a Period is not relied on to end in a NUL.
std::string Text(const Period& period) { return std::string(period.data(), period.size()); }

// Starts from a fresh user context so that nothing stays from an earlier test. Each argument needs
// at least six characters; the range lies in the parameters as two adjoining six-byte fields
// without a NUL, from at 132 and to at 138.
void SetPeriods(const char* current, const char* from, const char* to) {
  UserState() = UserContext{};
  std::memcpy(UserState().period, current, 6);
  std::memcpy(UserState().parameters + 132, from, 6);
  std::memcpy(UserState().parameters + 138, to, 6);
}

// Counts are signed: from 202012 to the current 202103 is 3, while the later 202105 gives -2.
TEST(PeriodsTest, MonthCounts) {
  SetPeriods("202103", "202007", "202106");
  EXPECT_EQ(MonthsToCurrentPeriod("202012"), 3);
  EXPECT_EQ(MonthsToCurrentPeriod("202105"), -2);
  EXPECT_EQ(MonthsToPeriodTo("202012"), 6);
  EXPECT_EQ(MonthsFromPeriodFrom("202103"), 8);
}

TEST(PeriodsTest, NeighboursNamesAndYearStarts) {
  struct Case {
    const char* name;
    Period (*routine)(const char*);
    const char* period;
    const char* want;
  };
  const Case cases[] = {
      {"previous across a year", PreviousPeriod, "202101", "202012"},
      {"previous", PreviousPeriod, "202103", "202102"},
      {"next across a year", NextPeriod, "202012", "202101"},
      {"next", NextPeriod, "202103", "202104"},
      {"text", PeriodText, "202103", "Mar-21"},
      {"text of December", PeriodText, "199912", "Dec-99"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.routine(c.period)), c.want) << c.name;

  // The financial year starts in July, so March 2021 belongs to the year from 202007. The range's
  // year follows its from period: with 202106 to 202112 it is 202007, not 202107.
  SetPeriods("202103", "202107", "202112");
  EXPECT_EQ(Text(FinancialYearStart()), "202007");
  EXPECT_EQ(Text(FinancialYearStartOfRange()), "202107");
  SetPeriods("202107", "202106", "202112");
  EXPECT_EQ(Text(FinancialYearStart()), "202107");
  EXPECT_EQ(Text(FinancialYearStartOfRange()), "202007");
}

TEST(PeriodsTest, DaysOfPeriods) {
  // Dates are numbers of year less 1900, month and day: 1210228 is 28 February 2021.
  EXPECT_EQ(PeriodEndDay("202102"), absdate(1210228));
  EXPECT_EQ(PeriodEndDay("202402"), absdate(1240228));
  EXPECT_EQ(PeriodEndDay("199912"), absdate(991231));
  EXPECT_EQ(Text(DayToPeriod(43048)), "201711");
  EXPECT_EQ(Text(DayToPeriod(absdate(991231))), "199912");
}

TEST(PeriodsTest, Printers) {
  // A zero date prints as blanks of a date's full width, ten, which keeps columns aligned.
  EXPECT_EQ(Printed([] { PrintDate(0); }), std::string(10, ' '));
  EXPECT_EQ(Printed([] { PrintDate(1171110); }), "10/11/2017");
  EXPECT_EQ(Printed([] { PrintDate(991231); }), "31/12/1999");
  // The explicit length 6 keeps the bytes after the NUL in the string; tab, NUL and 0x85 each
  // print as a blank.
  EXPECT_EQ(Printed([] { PrintField(std::string("A\tB\0C\x85", 6).c_str(), 6); }), "A B C ");
}

TEST(PeriodsTest, AbsoluteValueKeepsNegativeZero) {
  EXPECT_EQ(RealAbs(-2.5), 2.5);
  // Checked by sign bit because -0.0 == 0.0 holds; std::fabs would clear that sign.
  EXPECT_TRUE(std::signbit(RealAbs(-0.0)));
}

}  // namespace
