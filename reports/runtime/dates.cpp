// Day numbers, dates and accounting periods of report code, from the two calendar tables.
#include "reports/runtime/dates.h"

#include "platform/base/arith.h"
#include "reports/runtime/hostservices.h"
#include "reports/runtime/numbers.h"
#include "reports/runtime/texts.h"

namespace {

// Takes dates, day numbers and periods apart by division and remainder and puts them together
// again as decimal integers. DayNumberToDate calls absdate for the first day of its year, so both
// must keep the same leap rule and day count.
constexpr char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

bool IsLeapYear(int32_t yearSince1900) { return yearSince1900 % 4 == 0; }

}  // namespace

int32_t DaysInMonth(int32_t month) {
  return month >= 1 && month <= 12 ? DaysInMonthTable(month - 1) : 0;
}

int32_t absdate(int32_t date) {
  int32_t year = date / 10000;
  int32_t month = (date % 10000) / 100;
  int32_t day = date % 100;
  int32_t days = 0;
  for (int32_t k = 1; k < month; ++k) days += DaysInMonth(k);
  if (year < 40) year += 100;
  if (IsLeapYear(year) && month > 2) ++days;
  // (year - 1) / 4 counts the leap days of earlier years. For 1000101 that is 36500 + 24 + 1 =
  // 36525.
  return WrapAdd(WrapAdd(WrapMul(year, 365), (year - 1) / 4), days + day);
}

int32_t DayNumberToDate(int32_t dayNumber) {
  if (dayNumber == 0) return 0;
  int32_t year = DoubleToInt32(dayNumber / 365.25);
  int32_t firstOfYear = WrapAdd(WrapMul(year, 10000), 101);
  // Counted from 0, hence the + 1 on the day below: 36584 leaves 59, February ends at 60 and
  // starts at 31, giving 1000229.
  int32_t dayOfYear = WrapSub(dayNumber, absdate(firstOfYear));
  int32_t monthEnd = 0;
  for (int32_t month = 1; month <= 12; ++month) {
    int32_t monthStart = monthEnd;
    monthEnd += DaysInMonth(month) + (month == 2 && IsLeapYear(year) ? 1 : 0);
    if (monthEnd > dayOfYear) return WrapAdd(WrapMul(year, 10000), month * 100 + (dayOfYear - monthStart) + 1);
  }
  return 0;
}

int32_t PeriodNumber(const char* period) {
  // Bytes below '0', such as a blank, take this path too.
  if (static_cast<signed char>(period[0]) <= '9') return TextToInt(period, 4);
  return 10000 + TextToInt(period + 1, 3);
}

void PrintPeriodMonth(int32_t period) {
  int32_t month = period % 100;
  if (month >= 1 && month <= 12) {
    PrintChars(kMonthNames + 3 * (month - 1), 3);
  } else {
    PrintText("???");
  }
  PrintText("-");
  // 10103 gives 101, then 1, printed as "01".
  int32_t year = period / 100 % 100;
  char digits[2];
  IntToDigits(year < 0 ? -year : year, 2, digits);
  PrintChars(digits, 2);
}
