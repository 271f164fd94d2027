// Accounting periods, dates as printed on the parameter page, and small helpers.
#include "reports/runtime/periods.h"

#include <cstring>
#include <span>

#include "reports/runtime/dates.h"
#include "reports/runtime/numbers.h"
#include "reports/runtime/system.h"
#include "reports/runtime/texts.h"
#include "reports/runtime/usercontext.h"

namespace {

// Computes on accounting periods by reading the yyyymm text into numbers and writing results back
// through MakePeriod. The current period and the report's range are fetched from UserState() at
// each call, so the user context must be filled first. Period texts carry no terminating NUL and
// are handled by fixed lengths.
constexpr int32_t kFromPeriod = 132;
constexpr int32_t kToPeriod = 138;

int32_t Year(const char* period) { return TextToInt(period, 4); }
int32_t Month(const char* period) { return TextToInt(period + 4, 2); }
// A running month count, so that differences work across years: 202103 gives 24254 and 202012
// gives 24251, 3 months apart.
int32_t MonthNumber(const char* period) { return Year(period) * 12 + Month(period) - 1; }

const char* RangePeriod(int32_t offset) { return reinterpret_cast<const char*>(UserState().parameters + offset); }

Period MakePeriod(int32_t year, int32_t month) {
  Period period;
  FormatInt(year, 4, period.data());
  IntToDigits(month, 2, period.data() + 4);
  return period;
}

Period YearStart(const char* period) {
  // Two-digit months sort as text in calendar order. 202103 is before "07" and gives 202007;
  // 202107 gives itself.
  const int32_t year = std::memcmp(period + 4, "07", 2) < 0 ? Year(period) - 1 : Year(period);
  return MakePeriod(year, 7);
}

}  // namespace

int32_t MonthsToCurrentPeriod(const char* period) { return MonthNumber(UserState().period) - MonthNumber(period); }
int32_t MonthsToPeriodTo(const char* period) { return MonthNumber(RangePeriod(kToPeriod)) - MonthNumber(period); }
int32_t MonthsFromPeriodFrom(const char* period) { return MonthNumber(period) - MonthNumber(RangePeriod(kFromPeriod)); }

int32_t PeriodEndDay(const char* period) {
  const int32_t yearMonth = TextToInt(period + 2, 4);
  int32_t date = yearMonth * 100 + DaysInMonth(yearMonth % 100);
  // Years from 2000 on carry a leading 1: 202103 becomes 210331 and then 1210331, while 199903
  // stays 990331.
  if (Year(period) > 1999) date += 1000000;
  return absdate(date);
}

Period FinancialYearStart() { return YearStart(UserState().period); }
Period FinancialYearStartOfRange() { return YearStart(RangePeriod(kFromPeriod)); }

Period PreviousPeriod(const char* period) {
  return Month(period) == 1 ? MakePeriod(Year(period) - 1, 12) : MakePeriod(Year(period), Month(period) - 1);
}

Period NextPeriod(const char* period) {
  return Month(period) == 12 ? MakePeriod(Year(period) + 1, 1) : MakePeriod(Year(period), Month(period) + 1);
}

Period PeriodText(const char* period) {
  static constexpr char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  Period text;
  // March picks offset 3 * (3 - 1) = 6. A month outside 01-12 would read outside the table.
  std::memcpy(text.data(), kMonthNames + 3 * (Month(period) - 1), 3);
  text[3] = '-';
  std::memcpy(text.data() + 4, period + 2, 2);
  return text;
}

Period DayToPeriod(int32_t dayNumber) {
  const int32_t yearMonth = DayNumberToDate(dayNumber) / 100;
  // The year part counts from 1900: date 1210331 leaves 12103, which splits into 121 + 1900 = 2021
  // and month 3.
  return MakePeriod(yearMonth / 100 + 1900, yearMonth % 100);
}

void PrintDate(int32_t date) {
  if (date == 0) {
    PrintBlanks(10);
    return;
  }
  char text[10];
  IntToDigits(date % 100, 2, text);
  text[2] = '/';
  IntToDigits((date / 100) % 100, 2, text + 3);
  text[5] = '/';
  IntToDigits(date / 10000 + 1900, 4, text + 6);
  PrintChars(text, 10);
}

int32_t SecondsOfDay() {
  char time[24] = {};
  RtSysCall("T", std::span<char>(time));
  // Hours, minutes and seconds are read at offsets 11, 14 and 17 of the time text; 14:05:09 gives
  // 50400 + 300 + 9 = 50709.
  return TextToInt(time + 11, 2) * 3600 + TextToInt(time + 14, 2) * 60 + TextToInt(time + 17, 2);
}

double RealAbs(double x) { return x < 0.0 ? -x : x; }

void PrintField(const char* field, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const char c = static_cast<int8_t>(field[i]) < ' ' ? ' ' : field[i];
    PrintChars(&c, 1);
  }
}
