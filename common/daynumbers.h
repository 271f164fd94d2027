// The day numbers that records store: day 1 is 1 January 1900 and every fourth year is a
// leap year, so the numbering matches the calendar from 1901 to 2099. Dates travel as date
// integers, (year - 1900) x 10000 + month x 100 + day. The interpreter and the client share
// these, since both read and write the same record fields.
#pragma once
#include <cstdint>

inline constexpr int32_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The day number of a date integer.
int32_t YmdToDay(int32_t ymd);
// The date integer of a day number; 0 when no month of its year fits.
int32_t DayToYmd(int32_t day);
// Today's day number, from the suite's local clock.
int32_t TodayDayNumber();
