// Accounting periods of report code as 6-character texts yyyymm (March 2021 is 202103):
// month counts against the current period and the report's period range, the period's last
// day, the financial year's first period (years start in July), the neighbouring periods and
// the period's printable name; and the small printers and helpers the parameter page and
// report bodies share. Arguments are read as valid periods, month 01-12.
#pragma once
#include <array>
#include <cstdint>

using Period = std::array<char, 6>;

// Months from the period to the current period, to the range's to-period, and from the
// range's from-period to the period.
int32_t MonthsToCurrentPeriod(const char* period);
int32_t MonthsToPeriodTo(const char* period);
int32_t MonthsFromPeriodFrom(const char* period);
// The day number of the month's last day; February has 28 days in every year.
int32_t PeriodEndDay(const char* period);
// The July that starts the financial year of the current period, of the range's from-period.
Period FinancialYearStart();
Period FinancialYearStartOfRange();
Period PreviousPeriod(const char* period);
Period NextPeriod(const char* period);
// The month's name, "-" and the year's last two digits: "Mar-21".
Period PeriodText(const char* period);
Period DayToPeriod(int32_t dayNumber);
// The date (yymmdd or 1yymmdd) as dd/mm/yyyy; 0 prints 10 blanks.
void PrintDate(int32_t date);
// Seconds since local midnight.
int32_t SecondsOfDay();
// The absolute value; -0.0 stays -0.0.
double RealAbs(double x);
// The n characters, each below the blank as a signed byte printed as a blank.
void PrintField(const char* field, int32_t n);
