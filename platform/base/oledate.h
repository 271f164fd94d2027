// Automation dates: the system's reading of date and time texts, and the day count of the
// automation date (days since 30 December 1899) for calendar arithmetic.
//
// The text reader stands in for the system's date parser under a day-first locale: it
// reads numeric dates (15/03/2024, 15-3-24, 2024-03-15, 7/3), dates with month names
// (15 March 2024, Mar 15, 2024), optional weekday names, and times (10:30, 9:30:15 PM,
// 9 pm). A text may hold a date, a time or both; the caller takes the part it wants.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

struct DateText {
  bool hasDate;
  int32_t year;  // 100-9999
  int32_t month;
  int32_t day;
  bool hasTime;
  int32_t hour;  // 0-23
  int32_t minute;
  int32_t second;
};

// False when the text is neither a valid date nor a valid time. currentYear fills in a
// date written without its year.
bool ReadDateText(std::string_view text, int32_t currentYear, DateText* out);

// Days since 30 December 1899 of a Gregorian date, and back.
int32_t AutomationDay(int32_t year, int32_t month, int32_t day);
void CalendarOfAutomationDay(int32_t automationDay, int32_t* year, int32_t* month, int32_t* day);

}  // namespace platform
