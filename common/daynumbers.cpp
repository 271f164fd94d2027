// Day numbers and date integers, with the wrap-around of 32-bit arithmetic for any input.
#include "common/daynumbers.h"

#include "platform/base/arith.h"
#include "platform/base/clock.h"

// Converts date integers to day numbers by summing months, and back by estimating the year and
// walking its months; DayToYmd takes its year start from YmdToDay, so both must keep one leap
// rule.
int32_t YmdToDay(int32_t ymd) {
  int32_t year = ymd / 10000;
  int32_t month = ymd % 10000 / 100;
  int32_t day = ymd % 100;
  int32_t days = day;
  for (int32_t m = 1; m < month && m <= 12; m++) days += kMonthLengths[m - 1];
  if (month > 2 && year % 4 == 0) days++;
  // Leap days of earlier years; this year's own was added above. 40301 gives 61 + 0 + 1460 = 1521.
  return WrapAdd(WrapAdd(days, WrapSub(year, 1) / 4), WrapMul(year, 365));
}

int32_t DayToYmd(int32_t day) {
  int32_t year = static_cast<int32_t>(day / 365.25);
  int32_t start = YmdToDay(WrapAdd(WrapMul(year, 10000), 101));
  int32_t offset = WrapSub(day, start);
  int32_t before = 0;
  for (int32_t month = 1; month <= 12; month++) {
    int32_t length = month == 2 && year % 4 == 0 ? 29 : kMonthLengths[month - 1];
    // Day 1521: year 4 starts at 1461, offset 60 passes 31 + 29, giving 40301.
    if (offset < before + length) return WrapAdd(WrapMul(year, 10000), month * 100 + offset - before + 1);
    before += length;
  }
  return 0;
}

int32_t TodayDayNumber() {
  platform::SystemTime now = platform::GetLocalTime();
  return YmdToDay((now.year - 1900) * 10000 + now.month * 100 + now.day);
}
