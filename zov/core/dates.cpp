// The day count, the text form of dates, and the date and time parsers. The parsers first
// offer a text to the system's reader; relative words (TOMORROW, NEXT FRIDAY, EASTER ...)
// and short numeric forms (7/3, 150324, 45 for minute 45) are read here when it fails.
#include "zov/core/dates.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/base/arith.h"
#include "platform/base/clock.h"
#include "platform/base/cp1252.h"
#include "platform/base/oledate.h"

namespace {


// Names must be in upper case: DateKeyword raises the text's letters but compares the name as it
// stands.
struct DateKeywordRow {
  const char* name;
  int32_t code;
};

// The codes must equal the enum's values below. Weekday words run from Sunday to Saturday without
// a gap, N1 to N7 as 6 to 12 and L1 to L7 as 15 to 21, because KeywordDay gets the weekday from
// the distance to the first code.
constexpr DateKeywordRow kDateKeywords[] = {
    {"T", 0}, {"TODAY", 0}, {"N", 1}, {"NOW", 1},
    {"Y", 2}, {"YESTERDAY", 2}, {"1DA", 2}, {"ONE DAY AGO", 2}, {"ONE DAYS AGO", 2}, {"1 DAY AGO", 2},
    {"1 DAYS AGO", 2}, {"A DAY AGO", 2}, {"A DAYS AGO", 2},
    {"TOMORROW", 3}, {"TM", 3}, {"1D", 3}, {"ONE DAY FROM NOW", 3}, {"1 DAY FROM NOW", 3},
    {"ONE DAYS FROM NOW", 3}, {"1 DAYS FROM NOW", 3}, {"A DAY FROM NOW", 3}, {"A DAYS FROM NOW", 3},
    {"IN 1 DAY", 3}, {"IN ONE DAY", 3},
    {"NW", 4}, {"NEXT WEEK", 4},
    {"NM", 5}, {"NEXT MONTH", 5}, {"ONE MONTH FROM NOW", 5}, {"1 MONTH FROM NOW", 5}, {"A MONTH FROM NOW", 5},
    {"ONE MONTHS FROM NOW", 5}, {"1 MONTHS FROM NOW", 5}, {"A MONTHS FROM NOW", 5}, {"IN 1 MONTH", 5},
    {"IN ONE MONTH", 5},
    {"NEXT SUNDAY", 6}, {"NEXT MONDAY", 7}, {"NEXT TUESDAY", 8}, {"NEXT WEDNESDAY", 9},
    {"NEXT THURSDAY", 10}, {"NEXT FRIDAY", 11}, {"NEXT SATURDAY", 12},
    {"N1", 6}, {"N2", 7}, {"N3", 8}, {"N4", 9}, {"N5", 10}, {"N6", 11}, {"N7", 12},
    {"LW", 13}, {"LAST WEEK", 13},
    {"LM", 14}, {"LAST MONTH", 14}, {"ONE MONTH AGO", 14}, {"1 MONTH AGO", 14}, {"A MONTH AGO", 14},
    {"ONE MONTHS AGO", 14}, {"1 MONTHS AGO", 14}, {"A MONTHS AGO", 14},
    {"LAST SUNDAY", 15}, {"LAST MONDAY", 16}, {"LAST TUESDAY", 17}, {"LAST WEDNESDAY", 18},
    {"LAST THURSDAY", 19}, {"LAST FRIDAY", 20}, {"LAST SATURDAY", 21},
    {"L1", 15}, {"L2", 16}, {"L3", 17}, {"L4", 18}, {"L5", 19}, {"L6", 20}, {"L7", 21},
    {"DY", 22}, {"DAY BEFORE YESTERDAY", 22},
    {"DT", 23}, {"DAY AFTER TOMORROW", 23},
    {"X", 24}, {"CHRISTMAS", 24},
    {"XE", 25}, {"CHRISTMAS EVE", 25},
    {"E", 26}, {"EASTER", 26},
    {"GF", 27}, {"GOOD FRIDAY", 27},
    {"AW", 28}, {"ASH WEDNESDAY", 28},
    {"H", 29}, {"HALLOWEEN", 29},
    {"NY", 30}, {"NEW YEARS", 30},
    {"NYE", 31}, {"NEW YEARS EVE", 31},
    {"NEXT YEAR", 32},
    {"LAST YEAR", 33}, {"PAST YEAR", 33},
    {"MIDNIGHT", 34}, {"MIDNITE", 34}, {"MID NIGHT", 34}, {"MID NITE", 34},
    {"NOON", 35},
};
static_assert(std::size(kDateKeywords) == 102);

enum : int32_t {
  kToday = 0, kNow = 1, kYesterday = 2, kTomorrow = 3, kNextWeek = 4, kNextMonth = 5, kNextSunday = 6,
  kNextSaturday = 12, kLastWeek = 13, kLastMonth = 14, kLastSunday = 15, kLastSaturday = 21,
  kDayBeforeYesterday = 22, kDayAfterTomorrow = 23, kChristmas = 24, kChristmasEve = 25, kEaster = 26,
  kGoodFriday = 27, kAshWednesday = 28, kHalloween = 29, kNewYears = 30, kNewYearsEve = 31,
  kNextYear = 32, kLastYear = 33, kMidnight = 34, kNoon = 35,
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) {
  uint8_t byte = static_cast<uint8_t>(c);
  return platform::Cp1252IsUpper(byte) || platform::Cp1252IsLower(byte);
}

// The text after its leading characters that are neither letters nor digits.
const char* SkipToAlphanumeric(const char* text) {
  while (*text != '\0' && !IsLetter(*text) && !IsDigit(*text)) text++;
  return text;
}

// One or two digits at *p (the second only when it is a digit); moves past them.
int32_t ReadField(const char*& p) {
  // Callers have checked that *p is a digit. The limit of two lets a text without separators split
  // into fields: 150324 gives 15, 3 and 24.
  int32_t value = *p - '0';
  p++;
  if (IsDigit(*p)) value = value * 10 + (*p++ - '0');
  return value;
}

// The system's reading of a day/month/year text, as an automation day.
bool SystemDay(int32_t day, int32_t month, int32_t year, int32_t* automationDay) {
  char text[48];
  snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
  platform::DateText read;
  if (!platform::ReadDateText(text, year, &read) || !read.hasDate) return false;
  *automationDay = platform::AutomationDay(read.year, read.month, read.day);
  return true;
}

// The system's reading of an hours:minutes text, in seconds; 0 when it is no time.
int32_t SystemSeconds(int32_t hour, int32_t minute) {
  char text[32];
  snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  platform::DateText read;
  // The 0 for a failed reading is also the value of midnight, so callers cannot tell the two
  // apart.
  if (!platform::ReadDateText(text, 0, &read) || !read.hasTime) return 0;
  return read.hour * 3600 + read.minute * 60 + read.second;
}

// The Easter Sunday that is still to come this year (today included), else next year's.
void ComingEaster(const platform::SystemTime& now, int32_t* year, int32_t* month, int32_t* day) {
  *year = now.year;
  EasterDate(*year, month, day);
  // On 1 April 2024, Easter of 31 March has passed, so the year moves on before the second call,
  // which gives 20 April 2025.
  if (now.month > *month || (now.month == *month && *day < now.day)) EasterDate(++*year, month, day);
}

// Works by an offset from today or by asking SystemDay for a fixed date. MIDNIGHT, NOON and the -1
// of an unknown word match no case and no weekday range, so they answer false.
bool KeywordDay(int32_t code, const platform::SystemTime& now, int32_t* result) {
  int32_t today;
  if (!SystemDay(now.day, now.month, now.year, &today)) return false;
  const int32_t weekday = now.day_of_week;
  switch (code) {
    case kToday:
    case kNow: *result = today; return true;
    case kYesterday: *result = today - 1; return true;
    case kTomorrow: *result = today + 1; return true;
    case kNextWeek: *result = today + 7; return true;
    case kNextMonth: *result = today + DaysInMonth(now.month, now.year); return true;
    case kLastWeek: *result = today - 7; return true;
    case kLastMonth: *result = today - DaysInMonth(now.month, now.year); return true;
    case kDayBeforeYesterday: *result = today - 2; return true;
    case kDayAfterTomorrow: *result = today + 2; return true;
    // A holiday stays this year's until its own day is over: 25 December gives today, 26 December
    // next year's.
    case kChristmas: return SystemDay(25, 12, now.year + (now.month == 12 && now.day >= 26), result);
    case kChristmasEve: return SystemDay(24, 12, now.year + (now.month == 12 && now.day >= 25), result);
    case kEaster:
    case kGoodFriday:
    case kAshWednesday: {
      int32_t year, month, day;
      // Both fast days are counted back from the coming Easter Sunday, so they change year only
      // once Easter has passed: 31 March 2024 leads to 29 March and 14 February.
      ComingEaster(now, &year, &month, &day);
      if (!SystemDay(day, month, year, result)) return false;
      *result -= code == kGoodFriday ? 2 : code == kAshWednesday ? 46 : 0;
      return true;
    }
    case kHalloween: return SystemDay(31, 10, now.year + (now.month >= 11), result);
    case kNewYears: return SystemDay(1, 1, now.year + 1, result);
    case kNewYearsEve: return SystemDay(31, 12, now.year, result);
    case kNextYear: *result = today + (IsLeapYear(now.year) && now.month <= 2 ? 366 : 365); return true;
    case kLastYear: *result = today - (IsLeapYear(now.year) && now.month >= 3 ? 366 : 365); return true;
    default: break;
  }
  if (code >= kNextSunday && code <= kNextSaturday) {
    // Sunday is 0 here, and the added 7 keeps the remainder from going negative. NEXT FRIDAY (11)
    // on a Wednesday (3) gives (11 - 6 - 3 + 7) % 7 = 2 days; on a Friday it gives 0, which
    // becomes a whole week.
    int32_t ahead = (code - kNextSunday - weekday + 7) % 7;
    *result = today + (ahead == 0 ? 7 : ahead);
    return true;
  }
  if (code >= kLastSunday && code <= kLastSaturday) {
    // The same count backwards: LAST FRIDAY (20) on a Wednesday gives (3 - 5 + 7) % 7 = 5 days.
    int32_t back = (weekday - (code - kLastSunday) + 7) % 7;
    *result = today - (back == 0 ? 7 : back);
    return true;
  }
  return false;
}

// Relative words and short numeric dates, as an automation day.
bool ParseRelativeDate(const char* text, int32_t* result) {
  const char* p = SkipToAlphanumeric(text);
  if (*p == '\0') return false;
  platform::SystemTime now = platform::GetLocalTime();
  // Words that begin with a digit ("1 DAY AGO", "1D") are relative words too.
  int32_t code = DateKeyword(p);
  // An unknown word goes this way too and fails in KeywordDay, so the code below can rely on a
  // leading digit.
  if (IsLetter(*p) || code >= 0) return KeywordDay(code, now, result);

  // Missing fields keep today's month and year: 7/3 is 7 March of this year, and a lone 15 is the
  // 15th of this month.
  int32_t day = ReadField(p);
  int32_t month = now.month;
  int32_t year = now.year;
  if (*p == '/' || *p == '\\') p++;
  if (IsDigit(*p)) {
    month = ReadField(p);
    if (*p == '/' || *p == '\\') p++;
    if (IsDigit(*p)) {
      // Two digits up to 50 fall in the current century and larger ones in the century before: in
      // 2024, 24 gives 2024 and 85 gives 1985. Four digits are read as two pairs.
      int32_t century = ReadField(p);
      if (IsDigit(*p))
        year = ReadField(p) + century * 100;
      else
        year = century + (now.year / 100 - (century > 50 ? 1 : 0)) * 100;
    }
  }
  // A second field above 12 cannot be a month, so 7/15 is read as 15 July.
  if (month > 12) std::swap(day, month);
  return SystemDay(day, month, year, result);
}

// Hours and minutes of a short time text, or NOW, NOON and MIDNIGHT.
int32_t ParseTimeText(const char* text) {
  const char* p = SkipToAlphanumeric(text);
  if (*p == '\0') return 0;
  platform::SystemTime now = platform::GetLocalTime();
  if (IsLetter(*p)) {
    switch (DateKeyword(p)) {
      case kNow: return SystemSeconds(now.hour, now.minute);
      case kMidnight: return SystemSeconds(0, 0);
      case kNoon: return SystemSeconds(12, 0);
      default: return 0;
    }
  }
  int32_t hour = ReadField(p);
  if (*p == ':') p++;
  int32_t minute = IsDigit(*p) ? ReadField(p) : 0;
  if (strstr(p, "PM") != nullptr) hour += 12;
  // A lone number above 23 is no hour, so it becomes the minute of the current hour: 45 at 10:20
  // gives 10:45.
  if (minute == 0 && hour > 23) {
    minute = hour;
    hour = now.hour;
  }
  return SystemSeconds(hour, minute);
}

// Writes the first AM/PM marker of the text (also "a.m", "P m") as two upper-case letters
// and cuts the text after it.
void NormaliseMeridiem(std::string& text) {
  constexpr char kPairs[][2] = {{'A', 'M'}, {'a', 'M'}, {'A', 'm'}, {'a', 'm'},
                                {'P', 'M'}, {'p', 'M'}, {'P', 'm'}, {'p', 'm'}};
  for (const auto& pair : kPairs) {
    size_t at = text.find(pair[0]);
    if (at == std::string::npos || text.size() - at < 2) continue;
    // The M may follow directly or after one other character; the size test comes first so that
    // the second look stays inside the text.
    if (text[at + 1] != pair[1] && (at + 2 >= text.size() || text[at + 2] != pair[1])) continue;
    // Clearing bit 0x20 makes an ASCII letter a capital, which ParseTimeText needs because it
    // looks for PM in capitals only. "7 p.m. sharp" becomes "7 PM".
    text[at] = static_cast<char>(pair[0] & ~0x20);
    text[at + 1] = 'M';
    text.resize(at + 2);
    return;
  }
}

// The decimal value of the text's digits (others skipped) and how many there were.
int32_t Digits(std::string_view text, int32_t* count) {
  // The count tells a short year from a full one where the value cannot: 24 and 0024 both give 24.
  int32_t value = 0;
  *count = 0;
  for (char c : text) {
    if (!IsDigit(c)) continue;
    value = WrapAdd(WrapMul(value, 10), c - '0');
    ++*count;
  }
  return value;
}

// Digits up to the first non-digit; moves past that character.
int32_t LeadingNumber(std::string_view& text) {
  int32_t value = 0;
  size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) value = WrapAdd(WrapMul(value, 10), text[i++] - '0');
  // The character that ended the number is dropped whatever it is, so the next call starts at the
  // next field: 15/03/2024 leaves 03/2024.
  text.remove_prefix(i < text.size() ? i + 1 : i);
  return value;
}

}  // namespace

int32_t DayToDdmmyyyy(int32_t day) {
  if (day == 0) return 0;
  int32_t ymd = DayToYmd(day);
  int32_t yearPart = (ymd < 1000000 ? ymd : ymd - 1000000) / 10000;
  int32_t result = WrapMul(ymd % 100, 1000000);
  result = WrapAdd(result, ymd % 10000 / 100 * 10000);
  return WrapAdd(result, day / 36525 * 100 + 1900 + yearPart);
}

int32_t DayNumber(int32_t day, int32_t month, int32_t year) {
  // 15 March 2024 becomes 124 x 10000 + 3 x 100 + 15 = 1240315. No field is range-checked before
  // YmdToDay gets the sum.
  return YmdToDay(WrapAdd(WrapAdd(WrapMul(WrapSub(year, 1900), 10000), WrapMul(month, 100)), day));
}

std::string FormatDate(int32_t day) {
  // 0 and -1 are marks, not days, so they are answered before DayToYmd is called.
  if (day == 0) return std::string(11, ' ');
  if (day == -1) return "<Max date> ";
  int32_t ymd = DayToYmd(day);
  char text[48];
  snprintf(text, sizeof text, "%02d/%02d/%04d ", ymd % 100, ymd % 10000 / 100, ymd / 10000 + 1900);
  return text;
}

int32_t ParseDate(const char* text) {
  platform::DateText read;
  int32_t year, month, day;
  if (platform::ReadDateText(text, platform::GetLocalTime().year, &read)) {
    // A text that the system reads as a time alone ends here; relative words are tried only when
    // the reader refuses the text.
    if (!read.hasDate) return 0;
    year = read.year;
    month = read.month;
    day = read.day;
  } else {
    int32_t automationDay;
    if (!ParseRelativeDate(text, &automationDay)) return 0;
    // The day goes through its calendar date because the two counts differ: Zov's has a 29
    // February 1900.
    platform::CalendarOfAutomationDay(automationDay, &year, &month, &day);
  }
  if (year < 1900) return 0;
  return DayNumber(day, month, year);
}

int32_t ParseTime(const char* text) {
  std::string normalised(text);
  NormaliseMeridiem(normalised);
  platform::DateText read;
  if (platform::ReadDateText(normalised, platform::GetLocalTime().year, &read))
    return read.hasTime ? read.hour * 3600 + read.minute * 60 + read.second : 0;
  return ParseTimeText(normalised.c_str());
}

int32_t ParseDdmmyy(const char* text) {
  std::string_view head(text, strnlen(text, 10));
  int32_t day = 0, month = 0, year = 0, yearDigits = 0;
  if (head.find('/') != std::string_view::npos) {
    day = LeadingNumber(head);
    month = LeadingNumber(head);
    year = Digits(head, &yearDigits);
  } else {
    int32_t count;
    day = Digits(head.substr(0, 2), &count);
    // substr throws when its start lies past the end, so the start is clamped; a short text then
    // gives empty fields, which count as 0.
    month = Digits(head.substr(std::min<size_t>(2, head.size()), 2), &count);
    year = Digits(head.substr(std::min<size_t>(4, head.size()), 2), &yearDigits);
  }
  if (day == 0 && month == 0 && year == 0) return 0;
  // A year written out in full is taken as written; a short one is 2000-2039 or 1940-1999.
  if (yearDigits > 2) {
    if (year < 1900) return 0;
    return DayNumber(day, month, year);
  }
  // 150324 gives 15 + 240000 + 300 = 240315, and since 24 is below 40 the added 1000000 makes it
  // 1240315, in 2024. Without year digits the year is 0, which means 2000.
  int32_t ymd = WrapAdd(WrapAdd(day, WrapMul(year, 10000)), WrapMul(month, 100));
  return YmdToDay(year < 40 ? WrapAdd(ymd, 1000000) : ymd);
}

int32_t DateKeyword(const char* text) {
  for (const DateKeywordRow& row : kDateKeywords) {
    const char* a = row.name;
    const char* b = text;
    while (*a != '\0' && platform::Cp1252Upper(static_cast<uint8_t>(*b)) == static_cast<uint8_t>(*a)) {
      a++;
      b++;
    }
    // Both must end together: TM does not match the row T, and a trailing blank prevents a match.
    if (*a == '\0' && *b == '\0') return row.code;
  }
  return -1;
}

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int32_t month, int32_t year) {
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kMonthLengths[month - 1];
}

void EasterDate(int32_t year, int32_t* month, int32_t* day) {
  int32_t golden = year % 19;
  int32_t century = year / 100;
  int32_t leapCorrection = century / 4;
  int32_t moonCorrection = (century - (century + 8) / 25 + 1) / 3;
  // Days from 21 March to the spring full moon, 0 to 29: 2024 gives 214 % 30 = 4.
  int32_t epact = (19 * golden + century - leapCorrection - moonCorrection + 15) % 30;
  int32_t yearInCentury = year % 100;
  // Days from the day after that full moon to Sunday: 2024 gives 40 % 7 = 5. The 32 keeps the
  // dividend from going negative, as at most 29 + 3 is subtracted.
  int32_t weekday = (32 + 2 * (century % 4) + 2 * (yearInCentury / 4) - epact - yearInCentury % 4) % 7;
  // This is 1 when Easter would otherwise fall too late, and moves it back a week: 1954 gives 456
  // / 451 = 1, so 18 April instead of 25 April.
  int32_t correction = (golden + 11 * epact + 22 * weekday) / 451;
  // The 114 makes the quotient by 31 the month and the remainder the day less one: 2024 gives 4 +
  // 5 + 114 = 123, so month 3 and day 30 + 1.
  int32_t march = epact + weekday - 7 * correction + 114;
  *month = march / 31;
  *day = march % 31 + 1;
}
