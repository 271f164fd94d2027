// The date and time text reader and the automation day count.
#include "platform/base/oledate.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace platform {

namespace {

// A number token fills number and digits, a word token fills word. The written width is kept
// because the value alone can't tell 0024 from 24, and the year rules further down depend on it.
struct Token {
  enum Kind { kNumber, kWord, kColon };
  explicit Token(Kind k) : kind(k) {}
  Kind kind;
  int32_t number = 0;
  int32_t digits = 0;
  std::string word;  // upper case
};

constexpr std::array<const char*, 12> kMonths = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                                 "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
constexpr std::array<const char*, 7> kWeekdays = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                                  "THURSDAY", "FRIDAY", "SATURDAY"};

// Whole name, or its first three letters and more (SEPT, WEDS).
bool NamesIt(const std::string& word, const char* name) {
  std::string_view full(name);
  return word.size() >= 3 && word.size() <= full.size() && full.substr(0, word.size()) == word;
}

int32_t MonthOfName(const std::string& word) {
  // Three letters already tell any two months apart (MAR and MAY, JUN and JUL), so the first match
  // is the only one. Zero stands for no month, which TakeDate relies on.
  for (size_t i = 0; i < kMonths.size(); i++)
    if (NamesIt(word, kMonths[i])) return static_cast<int32_t>(i) + 1;
  return 0;
}

bool IsWeekdayName(const std::string& word) {
  for (const char* name : kWeekdays)
    if (NamesIt(word, name)) return true;
  return false;
}

// Numbers, words and colons; blanks, commas, slashes, dashes and dots only separate.
bool Tokenize(std::string_view text, std::vector<Token>* tokens) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isdigit(c)) {
      Token token(Token::kNumber);
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // A fifth digit fails the whole text, so 20240315 is not read as a date, and number can't
        // grow past 9999.
        if (token.digits == 4) return false;
        token.number = token.number * 10 + (text[i] - '0');
        token.digits++;
        i++;
      }
      tokens->push_back(token);
    } else if (std::isalpha(c)) {
      Token token(Token::kWord);
      // The run ends at the first non-letter, so 9PM gives a number and a word without a blank
      // between them.
      while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        token.word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
      tokens->push_back(token);
    } else if (c == ':') {
      tokens->push_back(Token(Token::kColon));
      i++;
    } else if (c == ' ' || c == '\t' || c == ',' || c == '/' || c == '-' || c == '.' || c == '\\') {
      i++;
    } else {
      return false;
    }
  }
  return true;
}

bool IsLeap(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t MonthLength(int32_t month, int32_t year) {
  constexpr int32_t kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12 because it indexes the table.
  return month == 2 && IsLeap(year) ? 29 : kLengths[month - 1];
}

// Takes the time out of the tokens: h:mm[:ss] or h, each optionally followed by AM or PM.
// Answers false for a malformed time; leaves the date's tokens behind.
bool TakeTime(std::vector<Token>* tokens, DateText* out) {
  std::vector<Token>& t = *tokens;
  for (size_t i = 0; i < t.size(); i++) {
    // The scan looks for the first number that a colon and number or an AM/PM mark turns into a
    // time. Only one time is taken; the colon of a second one stays behind and makes TakeDate
    // fail.
    if (t[i].kind != Token::kNumber) continue;
    size_t end = i + 1;
    std::vector<int32_t> parts = {t[i].number};
    // On each pass end moves over a colon and its number, stopping after three parts. In
    // 10:30:15:20 the last colon is therefore left in the tokens and the text is rejected.
    while (end + 1 < t.size() && t[end].kind == Token::kColon && t[end + 1].kind == Token::kNumber && parts.size() < 3) {
      if (t[end + 1].digits > 2) return false;
      parts.push_back(t[end + 1].number);
      end += 2;
    }
    bool marked = end < t.size() && t[end].kind == Token::kWord && (t[end].word == "AM" || t[end].word == "PM");
    // A lone number without a mark belongs to the date, such as the 15 in 15 March.
    if (parts.size() == 1 && !marked) continue;
    if (t[i].digits > 2) return false;
    int32_t hour = parts[0];
    if (marked) {
      if (hour > 12) return false;
      // The remainder turns 12 into 0 before the afternoon's 12 is added: 12 AM gives 0, 12 PM
      // gives 12 and 9 PM gives 21.
      hour = hour % 12 + (t[end].word == "PM" ? 12 : 0);
      end++;
    }
    out->hasTime = true;
    out->hour = hour;
    out->minute = parts.size() > 1 ? parts[1] : 0;
    out->second = parts.size() > 2 ? parts[2] : 0;
    if (out->hour > 23 || out->minute > 59 || out->second > 59) return false;
    // Removes the number, its further parts and the mark, so TakeDate doesn't count the hour as a
    // day or month.
    t.erase(t.begin() + static_cast<long>(i), t.begin() + static_cast<long>(end));
    return true;
  }
  return true;
}

int32_t FullYear(const Token& year) {
  // Years of three or four digits stand as written. Shorter ones pivot at 30: 29 becomes 2029 and
  // 30 becomes 1930.
  if (year.digits > 2) return year.number;
  return year.number < 30 ? 2000 + year.number : 1900 + year.number;
}

// The date from what is left after the time: numbers and at most one month name.
bool TakeDate(const std::vector<Token>& tokens, int32_t currentYear, DateText* out) {
  std::vector<Token> numbers;
  int32_t namedMonth = 0;
  for (const Token& token : tokens) {
    if (token.kind == Token::kColon) return false;
    if (token.kind == Token::kNumber) {
      numbers.push_back(token);
      continue;
    }
    if (IsWeekdayName(token.word)) continue;
    int32_t month = MonthOfName(token.word);
    // A word that is neither weekday nor month, or a second month name, fails the text.
    if (month == 0 || namedMonth != 0) return false;
    namedMonth = month;
  }
  // No date at all is no failure here, since the text may hold just a time; ReadDateText decides
  // whether anything was found.
  if (numbers.empty() && namedMonth == 0) return true;
  int32_t year = currentYear, month = 0, day = 1;
  // Only used beside a month name, where a number that can't be a day has to be the year.
  auto isYear = [](const Token& t) { return t.digits > 2 || t.number > 31; };
  if (namedMonth != 0) {
    month = namedMonth;
    if (numbers.size() == 1) {
      if (isYear(numbers[0])) year = FullYear(numbers[0]);
      else day = numbers[0].number;
    } else if (numbers.size() == 2) {
      // Covers 2024 March 15 as well as 15 March 2024. With two short numbers, as in March 15 24,
      // the first is the day and the second becomes 2024.
      bool yearFirst = isYear(numbers[0]);
      day = numbers[yearFirst ? 1 : 0].number;
      year = FullYear(numbers[yearFirst ? 0 : 1]);
    } else {
      return false;
    }
  } else if (numbers.size() == 3) {
    if (numbers[0].digits > 2) {
      year = numbers[0].number;
      month = numbers[1].number;
      day = numbers[2].number;
    } else {
      day = numbers[0].number;
      month = numbers[1].number;
      year = FullYear(numbers[2]);
    }
  } else if (numbers.size() == 2) {
    // A wide second number makes it month and year, so 3/2024 keeps the default day and means 1
    // March 2024. Otherwise 7/3 is 7 March of currentYear.
    if (numbers[1].digits > 2) {
      month = numbers[0].number;
      year = numbers[1].number;
    } else {
      day = numbers[0].number;
      month = numbers[1].number;
    }
  } else {
    return false;
  }
  // Accepts month-first order where day-first is impossible: 03/15/2024 arrives as day 3, month 15
  // and becomes 15 March. 03/04/2024 stays 3 April.
  if (month > 12 && day <= 12) std::swap(month, day);
  // The month range is tested before MonthLength is called, which keeps its table index in bounds.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > MonthLength(month, year)) return false;
  out->hasDate = true;
  out->year = year;
  out->month = month;
  out->day = day;
  return true;
}

}  // namespace

bool ReadDateText(std::string_view text, int32_t currentYear, DateText* out) {
  *out = DateText{};
  std::vector<Token> tokens;
  if (!Tokenize(text, &tokens)) return false;
  // The time has to go first, because TakeDate treats every number left over as part of the date.
  if (!TakeTime(&tokens, out)) return false;
  if (!TakeDate(tokens, currentYear, out)) return false;
  return out->hasDate || out->hasTime;
}

// Day counts of the proleptic Gregorian calendar (days from civil, shifted so that
// 30 December 1899 is day 0).
int32_t AutomationDay(int32_t year, int32_t month, int32_t day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  int64_t y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too, which keeps yearOfEra within 0 to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yearOfEra = y - era * 400;
  // With March as month 0, the fraction gives the days before each month: 0 for March, 31 for
  // April, 61 for May.
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1 January 1970, y is 1969, era 4 and dayOfEra 135080; 584388 + 135080 - 719468 is 0, so
  // the result is 25569.
  int64_t daysSince1970 = era * 146097 + dayOfEra - 719468;
  return static_cast<int32_t>(daysSince1970 + 25569);
}

void CalendarOfAutomationDay(int32_t automationDay, int32_t* year, int32_t* month, int32_t* day) {
  // Undoes the shifts of AutomationDay, giving days since 1 March of year 0; the steps below must
  // stay its exact inverse.
  int64_t z = static_cast<int64_t>(automationDay) - 25569 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes 146096
  // - 100 + 4 - 1 = 145999 and so still falls in year 399.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Counts months from March as 0, so 10 and 11 are January and February, which move to the next
  // calendar year below.
  int64_t mp = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int32_t>(dayOfYear - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int32_t>(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

}  // namespace platform
