// The day count, date texts, the date and time parsers and the clock builtins, with the
// clock fixed at Friday 15 March 2024 10:00 (UTC as the local zone).
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>
#include <deque>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/bufstream.h"
#include "platform/base/clock.h"
#include "zov/core/datebuiltins.h"
#include "zov/core/dates.h"
#include "zov/core/eval.h"
#include "zov/core/tests/zov_test_support.h"

namespace {

// Seconds since 1970 of a UTC calendar moment.
int64_t Moment(int year, int month, int day, int hour) {
  // tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. timegm
  // reads the fields as UTC whatever TZ says.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  return static_cast<int64_t>(timegm(&tm));
}

// Clock and time zone are process-wide, so each test starts from the same fixed moment and zone
// and undoes its own changes afterwards.
class DatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // A changed TZ is certain to reach the C library's conversions after tzset.
    tzset();
    FixAt(2024, 3, 15);
  }
  void TearDown() override {
    platform::UseSystemClock();
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // FixClock takes microseconds, hence the factor of 1000000 on the seconds.
  static void FixAt(int year, int month, int day) { platform::FixClock(Moment(year, month, day, 10) * 1000000); }
};

TEST_F(DatesTest, DayCountAnchors) {
  EXPECT_EQ(YmdToDay(1), 1) << "day 1 is 1 January 1900";
  // The compact form is (year - 1900) * 10000 + month * 100 + day: 1010101 is 1 January 2001 and
  // 1240315 is 15 March 2024.
  EXPECT_EQ(YmdToDay(1010101), 36891);
  EXPECT_EQ(DayToYmd(36891), 1010101);
  EXPECT_EQ(FormatDate(36891), "01/01/2001 ");
  // 29 February and 1 March 2000 have neighbouring numbers, which shows that 2000 counts as a leap
  // year.
  EXPECT_EQ(YmdToDay(1000229), 36584);
  EXPECT_EQ(YmdToDay(1000301), 36585);
  EXPECT_EQ(YmdToDay(1240315), 45365);
  // Date texts are 11 characters wide with their trailing blank; day 0 gives 11 blanks, and -1 a
  // marker of the same width.
  EXPECT_EQ(FormatDate(0), std::string(11, ' '));
  EXPECT_EQ(FormatDate(-1), "<Max date> ");
  // This form puts the day first: 15 * 1000000 + 3 * 10000 + 2024 = 15032024. Day 0, no date,
  // stays 0.
  EXPECT_EQ(DayToDdmmyyyy(45365), 15032024);
  EXPECT_EQ(DayToDdmmyyyy(YmdToDay(1991231)), 31122099);
  EXPECT_EQ(DayToDdmmyyyy(0), 0);
  EXPECT_EQ(TodayDayNumber(), 45365);
}

TEST_F(DatesTest, EveryDayFrom1901To2099RoundTrips) {
  const int32_t last = YmdToDay(1991231);
  // 1900 has 365 days, so day 365 is 31 December 1900 and the loop starts on 1 January 1901.
  int32_t previous = DayToYmd(365);
  for (int32_t day = 366; day <= last; day++) {
    int32_t ymd = DayToYmd(day);
    ASSERT_EQ(YmdToDay(ymd), day) << ymd;
    ASSERT_GT(ymd, previous) << day;
    // The two packed forms must agree on the year: for 31 December 2099 one ends in 2099 and the
    // other gives 1991231 / 10000 + 1900 = 2099.
    ASSERT_EQ(DayToDdmmyyyy(day) % 10000, ymd / 10000 + 1900) << day;
    previous = ymd;
  }
}

TEST_F(DatesTest, CalendarRules) {
  struct Case {
    int32_t year, easterMonth, easterDay;
  };
  // 22 March (1818) and 25 April (2038) are the two ends of Easter's range. In 2049 and 2076 the
  // Gregorian exceptions move it a week earlier, to 18 and 19 April.
  for (Case c : {Case{2024, 3, 31}, Case{2025, 4, 20}, Case{2049, 4, 18}, Case{2076, 4, 19}, Case{2000, 4, 23},
                 Case{1818, 3, 22}, Case{2038, 4, 25}}) {
    int32_t month, day;
    EasterDate(c.year, &month, &day);
    EXPECT_EQ(month * 100 + day, c.easterMonth * 100 + c.easterDay) << c.year;
  }
  EXPECT_EQ(DaysInMonth(2, 2024), 29);
  // 1900 divides by 100 but not by 400, so February has 28 days; 2000 divides by 400 and has 29. A
  // month outside 1 to 12 gives 0.
  EXPECT_EQ(DaysInMonth(2, 1900), 28);
  EXPECT_EQ(DaysInMonth(2, 2000), 29);
  EXPECT_EQ(DaysInMonth(13, 2024), 0);
  EXPECT_EQ(DaysInMonth(0, 2024), 0);
  // Case is ignored but a trailing blank is not: "TODAY " matches nothing and gives -1.
  EXPECT_EQ(DateKeyword("next week"), 4);
  EXPECT_EQ(DateKeyword("Noon"), 35);
  EXPECT_EQ(DateKeyword("TODAY "), -1);
  EXPECT_EQ(DateKeyword(""), -1);
}

TEST_F(DatesTest, DateTexts) {
  struct Case {
    const char* text;
    int32_t day, month, year;  // 0 0 0: not a date
  };
  // Today is a Friday, so NEXT FRIDAY and LAST FRIDAY move a full week, to the 22nd and the 8th.
  // In N1 and L2 the digit is a weekday, 1 for Sunday and 2 for Monday. LAST MONTH goes back 31
  // days, to 13 February. Numbers are read day first, so 7/3 is 7 March, but 3/15/24 can only be
  // month first. A time on its own is not a date.
  const Case cases[] = {
      {"TODAY", 15, 3, 2024},
      {"ToMoRrOw", 16, 3, 2024},
      {"y", 14, 3, 2024},
      {"NEXT WEEK", 22, 3, 2024},
      {"NEXT MONTH", 15, 4, 2024},
      {"LAST MONTH", 13, 2, 2024},
      {"NEXT FRIDAY", 22, 3, 2024},
      {"NEXT MONDAY", 18, 3, 2024},
      {"N1", 17, 3, 2024},
      {"LAST FRIDAY", 8, 3, 2024},
      {"LAST SATURDAY", 9, 3, 2024},
      {"L2", 11, 3, 2024},
      {"DAY AFTER TOMORROW", 17, 3, 2024},
      {"CHRISTMAS", 25, 12, 2024},
      {"EASTER", 31, 3, 2024},
      {"GOOD FRIDAY", 29, 3, 2024},
      {"ASH WEDNESDAY", 14, 2, 2024},
      {"HALLOWEEN", 31, 10, 2024},
      {"NEW YEARS", 1, 1, 2025},
      {"NEW YEARS EVE", 31, 12, 2024},
      {"NEXT YEAR", 15, 3, 2025},
      {"LAST YEAR", 15, 3, 2023},
      {"1 DAY AGO", 14, 3, 2024},
      {"1D", 16, 3, 2024},
      {"  - today", 15, 3, 2024},
      {"7/3", 7, 3, 2024},
      {"3/15/24", 15, 3, 2024},
      {"150324", 15, 3, 2024},
      {"15 March 2024", 15, 3, 2024},
      {"Friday, Mar 15, 2024", 15, 3, 2024},
      {"2024-03-15", 15, 3, 2024},
      {"15/03/1935", 15, 3, 1935},
      {"15/03/2024 10:30", 15, 3, 2024},
      {"", 0, 0, 0},
      {"bogus", 0, 0, 0},
      {"31/02/2024", 0, 0, 0},
      {"01/01/1899", 0, 0, 0},
      {"MIDNIGHT", 0, 0, 0},
      {"10:30", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A row with year 0 expects 0, the result for text that is no date.
    int32_t expected = c.year == 0 ? 0 : DayNumber(c.day, c.month, c.year);
    EXPECT_EQ(ParseDate(c.text), expected) << c.text << " gives " << FormatDate(ParseDate(c.text));
  }
}

TEST_F(DatesTest, KeywordsThatDependOnTheDay) {
  // Easter 2024 was the day before, so the keyword moves on to 2025, and Good Friday follows it,
  // two days before 20 April.
  FixAt(2024, 4, 1);
  EXPECT_EQ(ParseDate("EASTER"), DayNumber(20, 4, 2025)) << "the day after Easter";
  EXPECT_EQ(ParseDate("GOOD FRIDAY"), DayNumber(18, 4, 2025));
  // A feast that falls today has not passed yet, so this year's date is still given.
  FixAt(2024, 3, 31);
  EXPECT_EQ(ParseDate("EASTER"), DayNumber(31, 3, 2024)) << "on Easter Sunday itself";
  // NEXT MONTH adds the length of the current month: 15 February plus 29 days is 15 March. NEXT
  // YEAR has to cross 29 February, hence 366 days.
  FixAt(2024, 2, 15);
  EXPECT_EQ(ParseDate("NEXT MONTH"), DayNumber(15, 3, 2024)) << "February of a leap year has 29 days";
  EXPECT_EQ(ParseDate("NEXT YEAR"), DayNumber(15, 2, 2025)) << "366 days on";
  FixAt(2024, 12, 26);
  EXPECT_EQ(ParseDate("CHRISTMAS"), DayNumber(25, 12, 2025));
  EXPECT_EQ(ParseDate("CHRISTMAS EVE"), DayNumber(24, 12, 2025));
  FixAt(2024, 11, 1);
  EXPECT_EQ(ParseDate("HALLOWEEN"), DayNumber(31, 10, 2025));
}

TEST_F(DatesTest, TimeTexts) {
  struct Case {
    const char* text;
    int32_t seconds;
  };
  // A bare number can be an hour or minutes: 7 gives 07:00, while 45 is too large for an hour and
  // gives 10:45, in the hour of the fixed clock. 12:30 AM is half past midnight, 1800 seconds.
  // Text without a time gives 0, the same as midnight.
  const Case cases[] = {
      {"9:30 pm", 77400},  {"9:30 p.m.", 77400}, {"9:30 PM", 77400}, {"9:30", 34200},   {"10:15:30", 36930},
      {"9 AM", 32400},     {"12:30 AM", 1800},   {"12:30 pm", 45000}, {"NOON", 43200},   {"midnight", 0},
      {"NOW", 36000},      {"45", 38700},        {"7", 25200},        {"bogus", 0},      {"", 0},
      {"15/03/2024", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTime(c.text), c.seconds) << c.text;
}

TEST_F(DatesTest, DayMonthYearTexts) {
  struct Case {
    const char* text;
    int32_t day, month, year;  // 0 0 0: not a date
  };
  // Two-digit years fall in either century: 35 gives 2035 and 99 gives 1999. With no year, 1503
  // lands in 2000. Text after a complete date is ignored, and a date before 1900 gives 0.
  const Case cases[] = {
      {"15/03/1935", 15, 3, 1935}, {"01/01/1900", 1, 1, 1900}, {"15/03/35", 15, 3, 2035},
      {"15/03/24", 15, 3, 2024},   {"150324", 15, 3, 2024},    {"15/03/2024", 15, 3, 2024},
      {"1/2/99", 1, 2, 1999},      {"1503", 15, 3, 2000},       {"15/03/24 junk after", 15, 3, 2024},
      {"", 0, 0, 0},               {"abc", 0, 0, 0},            {"01/01/1899", 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t expected = c.year == 0 ? 0 : DayNumber(c.day, c.month, c.year);
    EXPECT_EQ(ParseDdmmyy(c.text), expected) << c.text << " gives " << FormatDate(ParseDdmmyy(c.text));
  }
}

// An operand naming a fresh binding of value, as a script's variable would.
Operand* Bound(RV value) {
  // Static deques keep the symbols and operands alive after the call, and growing them at the end
  // does not move the ones already handed out by pointer.
  static std::deque<Symbol> symbols;
  static std::deque<Operand> operands;
  Symbol& symbol = symbols.emplace_back();
  std::strcpy(symbol.name, "argument");
  BindNames(&symbol, MakeLv(value));
  return &operands.emplace_back(Operand{OperandIdentifier, {.symbol = &symbol}, 3, "dates.zov"});
}

std::vector<int32_t> Integers(RV tuple) {
  std::vector<int32_t> integers;
  for (ElementRef element : ElementsOf(tuple)) integers.push_back(IntegerOf(element.Value()));
  return integers;
}

TEST_F(DatesTest, ClockBuiltins) {
  // The moment is 10:00:05.250, so that seconds and milliseconds are not zero: 36005 seconds, or
  // 36005250 milliseconds, since midnight.
  platform::FixClock((Moment(2024, 3, 15, 10) + 5) * 1000000 + 250000);
  Operand* none = Bound(MakeTuple());
  EXPECT_EQ(IntegerOf(TodayNode(none, nullptr)), 45365);
  EXPECT_EQ(IntegerOf(ClockNode(none, nullptr)), 36005);
  EXPECT_EQ(IntegerOf(MillisecondsNode(none, nullptr)), 36005250);
  // The order is year, month, weekday, day, hour, minute, second, millisecond. Weekdays count from
  // Sunday as 0, so Friday is 5.
  EXPECT_EQ(Integers(SystemTimeNode(none, nullptr)), (std::vector<int32_t>{2024, 3, 5, 15, 10, 0, 5, 250}));
  EXPECT_EQ(IntegerOf(TimeZoneNode(none, nullptr)), 0);
  // POSIX zone strings have the sign reversed: XYZ-10 lies ten hours ahead of UTC, which gives 600
  // minutes and moves local time from 10 to 20 o'clock.
  setenv("TZ", "XYZ-10", 1);
  tzset();
  EXPECT_EQ(IntegerOf(TimeZoneNode(none, nullptr)), 600);
  EXPECT_EQ(Integers(LocalTimeNode(none, nullptr)), (std::vector<int32_t>{2024, 3, 5, 15, 20, 0, 5, 250}));
}

TEST_F(DatesTest, FileTimesAreTheLastWriteTime) {
  std::string path = TestAppDataFolder() + "/written.txt";
  FILE* file = fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  // utimes takes the access time, then the modification time. 487 seconds past 9:00 is 9:08:07,
  // and 250000 microseconds are the 250 milliseconds expected below.
  timeval times[2] = {{Moment(2023, 7, 1, 9) + 487, 250000}, {Moment(2023, 7, 1, 9) + 487, 250000}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
  RV input = Protect(MakeInputFile(path.c_str()));
  EXPECT_EQ(Integers(FileTimeNode(Bound(input), nullptr)), (std::vector<int32_t>{2023, 7, 6, 1, 9, 8, 7, 250}));
  setenv("TZ", "XYZ-10", 1);
  tzset();
  EXPECT_EQ(Integers(LocalFileTimeNode(Bound(input), nullptr)), (std::vector<int32_t>{2023, 7, 6, 1, 19, 8, 7, 250}));
  BufClose(static_cast<FileValue*>(input)->stream);
  // Clearing the pointer marks the value as closed, so the next call finds no stream and gives
  // eight zeros.
  static_cast<FileValue*>(input)->stream = nullptr;
  EXPECT_EQ(Integers(FileTimeNode(Bound(input), nullptr)), std::vector<int32_t>(8, 0)) << "a closed file";
  EXPECT_EXIT(FileTimeNode(Bound(MakeInteger(1)), nullptr), ::testing::ExitedWithCode(1),
              "dates.zov line 3, filetime requires file_rv or filemap_rv");
}

TEST_F(DatesTest, DayNumbersAsDdmmyyyyIntegers) {
  EXPECT_EQ(IntegerOf(AtoDateNode(Bound(MakeDate(45365)), nullptr)), 15032024);
  struct Case {
    int32_t first, second, result;
  };
  // The result is 1 when the first date is later, 255 when it is earlier and 0 when they are
  // equal. As plain integers 1032024 is less than 15022024, yet 1 March comes after 15 February,
  // so the parts have to be compared by year, month and day.
  for (Case c : {Case{1032024, 15022024, 1}, Case{15022024, 1032024, 255}, Case{1032024, 1032024, 0},
                 Case{1012023, 31122022, 1}}) {
    RV pair = Protect(MakeTuple());
    AppendValue(pair, MakeInteger(c.first));
    AppendValue(pair, MakeInteger(c.second));
    EXPECT_EQ(IntegerOf(AtoDateCompNode(Bound(pair), nullptr)), c.result) << c.first << " " << c.second;
  }
  RV tooLong = Protect(MakeTuple());
  // Nine digits are too many for ddmmyyyy. The second value is valid, so the message must name the
  // first.
  AppendValue(tooLong, MakeInteger(123456789));
  AppendValue(tooLong, MakeInteger(1032024));
  EXPECT_EXIT(AtoDateCompNode(Bound(tooLong), nullptr), ::testing::ExitedWithCode(1),
              "dates.zov line 3, atodatecomp invalid first parameter");
  EXPECT_EXIT(AtoDateCompNode(Bound(MakeInteger(1)), nullptr), ::testing::ExitedWithCode(1),
              "dates.zov line 3, atodatecomp requires a 2 tuple of refs");
}

}  // namespace
