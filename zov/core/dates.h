// Dates and times of the Zov language: the day count (day 1 is 1 January 1900, every
// fourth year a leap year, so it matches the calendar from 1901 to 2099; 0 means no date,
// -1 the largest date), date integers ((year - 1900) x 10000 + month x 100 + day),
// ddmmyyyy integers, the text form of a date, and the date and time text parsers.
#pragma once
#include <cstdint>
#include <string>

#include "common/daynumbers.h"

// day x 1000000 + month x 10000 + year; 0 for day 0.
int32_t DayToDdmmyyyy(int32_t day);
int32_t DayNumber(int32_t day, int32_t month, int32_t year);
// "dd/mm/yyyy " (11 characters); day 0 gives 11 blanks, -1 "<Max date> ".
std::string FormatDate(int32_t day);

// A date text (the system's reading, then the relative keywords and short numeric forms):
// its day number, 0 when it is no date or lies before 1900.
int32_t ParseDate(const char* text);
// A time text with AM/PM, NOON, MIDNIGHT or NOW: seconds since midnight, 0 when it is no
// time.
int32_t ParseTime(const char* text);
// dd/mm/yy, dd/mm/yyyy or ddmmyy (only the first 10 characters count): the day number, 0
// for a text without any number.
int32_t ParseDdmmyy(const char* text);

// The code of a relative date or time word (TODAY 0 ... NOON 35), case-blind; -1 if none.
int32_t DateKeyword(const char* text);

bool IsLeapYear(int32_t year);
// 28-31; 0 for a month outside 1-12.
int32_t DaysInMonth(int32_t month, int32_t year);
// Easter Sunday of the Gregorian calendar.
void EasterDate(int32_t year, int32_t* month, int32_t* day);
