// The typed-date reader of date fields. Only the first 10 characters count. Two-digit
// years 00-39 are 2000-2039 and 40-99 are 1940-1999; a four-digit year counts from 1900.
#include "tarvowin/drawing/datetext.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/daynumbers.h"
#include "platform/base/arith.h"
#include "platform/base/clock.h"

namespace {

constexpr size_t kLongestDate = 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading digits of text from at on, as a number; at moves past them.
int32_t DigitRun(std::string_view text, size_t* at) {
  int32_t value = 0;
  for (; *at < text.size() && IsDigit(text[*at]); ++*at) value = WrapAdd(WrapMul(value, 10), text[*at] - '0');
  return value;
}

// The number made of every digit from at on, other characters skipped.
int32_t AllDigitsFrom(std::string_view text, size_t at) {
  int32_t value = 0;
  for (; at < text.size(); ++at)
    if (IsDigit(text[at])) value = WrapAdd(WrapMul(value, 10), text[at] - '0');
  return value;
}

// The digits of count characters from at on, up to the first other character.
int32_t DigitsAt(std::string_view text, size_t at, size_t count) {
  if (at >= text.size()) return 0;
  std::string_view part = text.substr(at, count);
  size_t from = 0;
  return DigitRun(part, &from);
}

struct TypedDate {
  int32_t day = 0;
  int32_t month = 0;
  int32_t year = 0;  // since 1900, or as typed; 0 when missing
};

// day/month/year: each part the digits after the character that ends the one before.
TypedDate ReadWithSlashes(std::string_view text, int32_t slashes, int32_t thisYear) {
  TypedDate date;
  size_t at = 0;
  date.day = DigitRun(text, &at);
  if (++at >= text.size()) return date;
  date.month = DigitRun(text, &at);
  if (++at >= text.size()) return date;
  if (slashes == 1) {
    date.year = thisYear;
  } else {
    date.year = AllDigitsFrom(text, at);
    if (date.year > 1900) date.year -= 1900;
  }
  return date;
}

// ddmm, ddmmyy or ddmmyyyy.
TypedDate ReadDigits(std::string_view text, int32_t thisYear) {
  TypedDate date;
  date.day = DigitsAt(text, 0, 2);
  date.month = DigitsAt(text, 2, 2);
  if (text.size() == 4) date.year = thisYear;
  else if (text.size() == 8) date.year = DigitsAt(text, 4, 4) - 2000;
  else date.year = DigitsAt(text, 4, 2);
  return date;
}

}  // namespace

int32_t ParseDateText(const char* text) {
  std::string_view typed(text, strnlen(text, kLongestDate));
  while (!typed.empty() && static_cast<signed char>(typed.back()) <= 32) typed.remove_suffix(1);
  const unsigned char first = typed.empty() ? 0 : static_cast<unsigned char>(typed[0]);
  if (first >= 33 && first <= 127 && !IsDigit(static_cast<char>(first))) return TodayDayNumber();

  const platform::SystemTime now = platform::GetLocalTime();
  const int32_t thisYear = now.year - 1900;
  const int32_t slashes = static_cast<int32_t>(std::count(typed.begin(), typed.end(), '/'));
  TypedDate date = slashes > 0 ? ReadWithSlashes(typed, slashes, thisYear) : ReadDigits(typed, thisYear);
  if (date.day == 0 && date.month == 0 && date.year == 0) return 0;
  if (date.year == 0) date.year = thisYear;
  if (date.month == 0) date.month = now.month;
  if (date.year < 40) date.year += 100;
  return YmdToDay(WrapAdd(WrapAdd(WrapMul(date.year, 10000), WrapMul(date.month, 100)), date.day));
}
