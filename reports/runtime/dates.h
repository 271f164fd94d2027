// Dates and accounting periods of report code. A date is a yymmdd integer whose two-digit
// year 00-39 stands for 2000-2039 and 40-99 for 1940-1999; a year of 100 or more counts
// years since 1900 (1yymmdd, 1000101 is 1 January 2000). A day number counts 1 January 1900
// as day 1, with every fourth year a leap year (true from 1901 to 2099). An accounting
// period is a 4-character text yymm; one whose first character is not a digit stands for
// "10" before its last three digits (O103 is March 2001, period number 10103), so that the
// periods of 2000-2009 sort after those of the 1900s.
#pragma once
#include <cstdint>

// The days of the month 1-12, February 28 in every year; 0 for any other month.
int32_t DaysInMonth(int32_t month);
// The day number of a date (0, read as 1 January 2000 less a day, is 36524).
int32_t absdate(int32_t date);
// The date of a day number: yymmdd before 2000, 1yymmdd from 2000; 0 for 0.
int32_t DayNumberToDate(int32_t dayNumber);
// The period number of a 4-character period text: its digits, or 10000 plus the digits of
// the last three characters when the first is not a digit (a byte above "9" as signed).
int32_t PeriodNumber(const char* period);
// Prints a period number as month and year: "Mar-21" for 2103 and 10103 is "Mar-01"; a
// month outside 1-12 prints "???".
void PrintPeriodMonth(int32_t period);
