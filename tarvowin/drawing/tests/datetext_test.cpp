// Day numbers and typed dates, with today fixed at the sample company's 17 March 2021.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/daynumbers.h"
#include "platform/base/clock.h"
#include "tarvowin/drawing/datetext.h"

namespace {

// Checks the conversions between date integers and day numbers, then the typed-date parser that
// ends in one of them. The fixture sets the zone to UTC and fixes the clock before each test,
// because the parser takes today and missing parts from local time. Expected days of the parser
// cases come from YmdToDay, so they mean something only while the first test passes.
class DateTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    std::tm moment{};
    // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 give March 2021.
    moment.tm_year = 121;
    moment.tm_mon = 2;
    moment.tm_mday = 17;
    moment.tm_hour = 10;
    platform::FixClock(static_cast<int64_t>(timegm(&moment)) * 1000000);
  }
  void TearDown() override { platform::UseSystemClock(); }
};

TEST_F(DateTextTest, DayNumbersOfDateIntegers) {
  EXPECT_EQ(YmdToDay(101), 1);
  EXPECT_EQ(YmdToDay(1000101), 36525);
  EXPECT_EQ(YmdToDay(1260315), 46095);
  EXPECT_EQ(DayToYmd(46095), 1260315);
  // Every day from 1901 to 2099 comes back, and the days follow one another.
  int32_t previous = YmdToDay(10101) - 1;
  for (int32_t year = 1; year <= 199; year++)
    for (int32_t month = 1; month <= 12; month++) {
      // A plain division by four suffices because the only century year in this range, 2000, is a
      // leap year.
      const int32_t length = month == 2 && year % 4 == 0 ? 29 : kMonthLengths[month - 1];
      for (int32_t day = 1; day <= length; day++) {
        const int32_t ymd = year * 10000 + month * 100 + day;
        const int32_t number = YmdToDay(ymd);
        ASSERT_EQ(number, previous + 1) << ymd;
        ASSERT_EQ(DayToYmd(number), ymd) << ymd;
        previous = number;
      }
    }
}

TEST_F(DateTextTest, TypedDates) {
  const int32_t march15of2021 = YmdToDay(1210315);
  const int32_t march15of2026 = YmdToDay(1260315);
  struct Case {
    const char* text;
    int32_t day;
  } cases[] = {
      {"15/3", march15of2021},
      {"15/3/00", march15of2021},
      {"1503", march15of2021},
      {"15/3/26", march15of2026},
      {"15/3/2026", march15of2026},
      {"150326", march15of2026},
      {"15032026", march15of2026},
      {"15/3/99", YmdToDay(990315)},
      {"15/3/39", YmdToDay(1390315)},
      {"15/3/2026   ", march15of2026},
      {"15/", YmdToDay(1210315)},
      {"15", YmdToDay(1210315)},
      {"1/2/2026 and more", YmdToDay(1260201)},
      {"Today", YmdToDay(1210317)},
      {"+", YmdToDay(1210317)},
      {"", 0},
      {"    ", 0},
      {"00/00/00", 0},
  };
  // "1/2/2026 and more" is cut to "1/2/2026 a", whose year digits 2026 become 126, giving 1260201.
  // In "15/3/00" the year 0 counts as missing, so 2021 is used.
  for (const Case& c : cases) EXPECT_EQ(ParseDateText(c.text), c.day) << '"' << c.text << '"';
}

}  // namespace
