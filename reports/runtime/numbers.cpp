// Number conversion, digit fields, money rounding and the amount formatter of report code.
#include "reports/runtime/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/base/arith.h"
#include "reports/runtime/system.h"
#include "reports/runtime/texts.h"

double TotalsArray[kTotals];
int32_t TotalFieldWidth = 10;

namespace {

constexpr int32_t kFieldWidth = 20;
constexpr char kBlank = ' ';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 10 to the power 0 to 20: one place more than the widest field holds.
double PowerOfTen(int32_t exponent) {
  return exponent < kFieldWidth ? PowersOfTen[exponent] : PowersOfTen[kFieldWidth - 1] * 10.0;
}

// The magnitude with its decimals moved before the point, one place at a time, and half a
// unit added, so that its integer part is the rounded figure the field shows.
double ScaledForRounding(double magnitude, int32_t decimals) {
  for (int32_t i = 0; i < decimals; ++i) magnitude *= 10.0;
  return magnitude + 0.5;
}

// The integer part of a scaled value as `width` digits with leading zeros.
void WriteDigits(double scaled, int32_t width, char* field) {
  for (int32_t i = 0; i < width; ++i) {
    double place = PowersOfTen[width - 1 - i];
    int32_t digit = 0;
    if (scaled >= place) {
      digit = DoubleToInt32(scaled / place);
      scaled -= place * digit;
    }
    field[i] = static_cast<char>('0' + digit);
  }
}

// Makes room for the point by dropping the first digit: width - decimals - 1 integer
// places, the point, then the decimals.
void PlacePoint(char* field, int32_t width, int32_t decimals) {
  int32_t point = width - decimals - 1;
  std::memmove(field, field + 1, static_cast<size_t>(point));
  field[point] = '.';
}

// Leading zeros become blanks; the digit before the point (or the last digit) stays.
void BlankLeadingZeros(char* field, int32_t width, int32_t decimals) {
  for (int32_t i = 0; i <= width - decimals - 2; ++i) {
    if (field[i + 1] == '.' || field[i] != '0') return;
    field[i] = kBlank;
  }
}

void PlaceSign(char* field, int32_t width) {
  for (int32_t i = 0; i < width - 1; ++i) {
    if (field[i + 1] != kBlank) {
      field[i] = '-';
      return;
    }
  }
}

}  // namespace

void ZeroTotals() { std::fill(std::begin(TotalsArray), std::end(TotalsArray), 0.0); }

int32_t TextToInt(const char* text, int32_t length) {
  int32_t value = 0;
  bool negative = false;
  for (int32_t i = 0; i < std::min(length, kFieldWidth) && text[i] != 0; ++i) {
    if (text[i] == '-') negative = true;
    if (IsDigit(text[i])) value = WrapAdd(WrapMul(value, 10), text[i] - '0');
  }
  return negative ? WrapNeg(value) : value;
}

double TextToFloat(const char* text, int32_t length) {
  double value = 0.0;
  bool point = false;
  bool negative = false;
  int32_t after = 0;
  for (int32_t i = 0; i < length; ++i) {
    char c = text[i];
    if (IsDigit(c)) {
      value = value * 10.0 + (c - '0');
      ++after;
    } else if (c == '.') {
      point = true;
      after = 0;
    } else if (c == '-') {
      negative = true;
    }
  }
  if (point) {
    for (int32_t i = 0; i < after; ++i) value /= 10.0;
  }
  return negative ? -value : value;
}

void IntToDigits(int32_t value, int32_t width, char* destination) {
  for (int32_t k = 1; k <= width; ++k) {
    destination[width - k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

void FormatInt(int32_t value, int32_t width, char* destination) {
  if (width <= 0) return;
  if (value >= 0) {
    IntToDigits(value, width, destination);
    for (int32_t i = 0; i < width - 1 && destination[i] == '0'; ++i) destination[i] = kBlank;
    return;
  }
  IntToDigits(WrapNeg(value), width, destination);
  destination[0] = kBlank;
  for (int32_t i = 1; i < width; ++i) {
    if (destination[i] != '0') {
      destination[i - 1] = '-';
      return;
    }
    destination[i] = kBlank;
  }
}

void PrintInt(int32_t value, int32_t width) {
  char field[kFieldWidth];
  width = std::min(width, kFieldWidth);
  FormatInt(value, width, field);
  RtPrintCounted(std::string_view(field, sizeof field), width);
}

void PrintIntOrBlank(int32_t value, int32_t width) {
  if (value == 0) {
    PrintBlanks(width);
  } else {
    PrintInt(value, width);
  }
}

void IntToText(int32_t value) {
  // The magnitude of the smallest integer does not fit an int32_t; as unsigned it does.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char text[11];
  int32_t start = sizeof text;
  do {
    text[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text[--start] = '-';
  RtPrintN(std::string_view(text + start, sizeof text - static_cast<size_t>(start)));
}

double RoundCentsPositive(double x) { return 0.01 * std::trunc(x * 100.0 + 0.50001); }

double RoundCents(double x) { return x < 0.0 ? -RoundCentsPositive(-x) : RoundCentsPositive(x); }

void FormatFloat(double value, int32_t width, int32_t decimals, char* destination) {
  width = std::min(width, kFieldWidth);
  if (width <= 0) return;
  decimals = std::max(0, std::min(decimals, width - 2));
  bool negative = value < 0.0;
  double magnitude = negative ? -value : value;
  int32_t signPlaces = negative ? 1 : 0;
  if (!std::isfinite(magnitude)) {
    std::memset(destination, '*', static_cast<size_t>(width));
    return;
  }
  // With decimals one digit place goes to the point. The test is on the rounded value, so a
  // carry (999.996 to 1000.00) gives up a decimal rather than a digit.
  double scaled = ScaledForRounding(magnitude, decimals);
  while (decimals > 0 && scaled >= PowerOfTen(width - 1 - signPlaces)) {
    scaled = ScaledForRounding(magnitude, --decimals);
  }
  if (decimals == 0 && scaled >= PowerOfTen(width - signPlaces)) {
    std::memset(destination, '*', static_cast<size_t>(width));
    return;
  }
  char field[kFieldWidth];
  WriteDigits(scaled, width, field);
  if (decimals > 0) PlacePoint(field, width, decimals);
  BlankLeadingZeros(field, width, decimals);
  if (negative) PlaceSign(field, width);
  std::memcpy(destination, field, static_cast<size_t>(width));
}
