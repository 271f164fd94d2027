// Report dates and periods: day numbers against the real calendar for every day the
// two-digit and 1yymmdd forms reach, the two-digit year's century, and the period texts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/exceptions/reportarithmetic.h"
#include "reports/runtime/dates.h"
#include "reports/runtime/tests/printcapture.h"

namespace {

// The date a report gives a calendar day: yymmdd before 2000, 1yymmdd from 2000.
int32_t ReportDate(std::chrono::year_month_day day) {
  int32_t yearSince1900 = static_cast<int32_t>(day.year()) - 1900;
  return yearSince1900 * 10000 + static_cast<int32_t>(static_cast<unsigned>(day.month())) * 100 +
         static_cast<int32_t>(static_cast<unsigned>(day.day()));
}

TEST(ReportDates, EveryDayFrom1940To2099MatchesTheCalendarBothWays) {
  using namespace std::chrono;
  const sys_days dayZero = sys_days(year{1899} / December / 31);
  const sys_days first = sys_days(year{1940} / January / 1);
  const sys_days last = sys_days(year{2099} / December / 31);
  int32_t mismatches = 0;
  std::thread reportThread([&] {
    platform::ReportArithmetic arithmetic;
    for (sys_days day = first; day <= last; day += days{1}) {
      int32_t dayNumber = static_cast<int32_t>((day - dayZero).count());
      int32_t date = ReportDate(year_month_day{day});
      if (DayNumberToDate(dayNumber) != date || absdate(date) != dayNumber) {
        ADD_FAILURE() << "day number " << dayNumber << " date " << date << " gives " << DayNumberToDate(dayNumber)
                      << " and back " << absdate(date);
        if (++mismatches == 5) return;
      }
    }
  });
  reportThread.join();
}

TEST(ReportDates, TwoDigitYearsAndTheCenturyTurn) {
  struct Case {
    int32_t date;
    int32_t dayNumber;
  } cases[] = {
      {171110, 43048},   // two-digit 17 is 2017
      {1171110, 43048},  // the same day in the 1yymmdd form
      {400101, 14610},   // 40 is 1940
      {991231, 36524},
      {0, 36524},        // year 00 month 0 day 0: the day before 1 January 2000
      {1000101, 36525},
      {229, 36584},      // 29 February 2000: no leap day before March
      {301, 36585},
      {1000301, 36585},
      {391231, 51134},   // the last two-digit year of the 2000s
  };
  for (const Case& c : cases) EXPECT_EQ(absdate(c.date), c.dayNumber) << c.date;

  struct Back {
    int32_t dayNumber;
    int32_t date;
  } backs[] = {{43048, 1171110}, {14610, 400101}, {36584, 1000229}, {36524, 991231}, {0, 0}};
  for (const Back& b : backs) EXPECT_EQ(DayNumberToDate(b.dayNumber), b.date) << b.dayNumber;
}

TEST(ReportDates, MonthLengthsHaveNoLeapDayAndNoMonthOutsideTheYear) {
  struct Case {
    int32_t month;
    int32_t days;
  } cases[] = {{1, 31}, {2, 28}, {4, 30}, {12, 31}, {0, 0}, {13, 0}, {-1, 0}, {INT32_MIN, 0}};
  for (const Case& c : cases) EXPECT_EQ(DaysInMonth(c.month), c.days) << c.month;
}

TEST(ReportPeriods, PeriodTextsNumberTheYearsOf2000AboveThe1900s) {
  struct Case {
    const char* text;
    int32_t number;
  } cases[] = {
      {"9912", 9912},
      {"2103", 2103},
      {"O103", 10103},     // a leading "0" written as the letter O
      {"A001", 10001},     // any first character above "9"
      {"\xB0" "103", 103},  // a byte above 0x7F is below "9" as a signed byte
  };
  for (const Case& c : cases) EXPECT_EQ(PeriodNumber(c.text), c.number) << c.text;
}

TEST(ReportPeriods, PrintedAsMonthAndTwoDigitYear) {
  struct Case {
    int32_t period;
    std::string printed;
  } cases[] = {
      {9912, "Dec-99"}, {10103, "Mar-01"}, {2103, "Mar-21"}, {101, "Jan-01"},
      {2113, "\?\?\?-21"}, {2100, "\?\?\?-21"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printed([&] { PrintPeriodMonth(c.period); }), c.printed) << c.period;
}

}  // namespace
