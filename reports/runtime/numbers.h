// Numbers of report code: integers and reals read from fixed-width text, digit fields with
// and without sign, printed integers, money rounded to cents and the fixed-width amount
// formatter every amount column goes through; the report totals shared by report bodies.
//
// Everything here runs on the report thread in report arithmetic (platform::ReportArithmetic):
// real operations round toward zero, and integer arithmetic wraps at 32 bits. A digit field
// is a run of bytes the caller owns; the routines write exactly the width asked for and never
// a NUL.
#pragma once
#include <cstdint>

// 10 to the powers 0 to 19, exact.
inline constexpr double PowersOfTen[20] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                           1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// The report's totals, divided among levels and columns as each report body pleases.
constexpr int32_t kTotals = 125;
extern double TotalsArray[kTotals];
// The width of printed totals (10 unless a report sets its own).
extern int32_t TotalFieldWidth;
void ZeroTotals();

// The first `length` characters (at most 20, up to a NUL) as an integer: digits accumulate,
// a "-" anywhere makes the value negative, everything else is passed over ("1-2" is -12,
// "12AB3" is 123).
int32_t TextToInt(const char* text, int32_t length);
// The first `length` characters as a real: digits accumulate, the last "." places the point,
// a "-" anywhere makes it negative, everything else (",", blanks, NULs) is passed over.
double TextToFloat(const char* text, int32_t length);

// The last `width` decimal digits of a non-negative value, with leading zeros.
void IntToDigits(int32_t value, int32_t width, char* destination);
// The value right-aligned in `width` characters: leading zeros become blanks (the last digit
// stays) and a negative value's sign stands before its first digit; a negative value that
// needs the whole width loses its first digit to the sign (-123 in 3 is "-23").
void FormatInt(int32_t value, int32_t width, char* destination);
// Prints FormatInt's field (width at most 20).
void PrintInt(int32_t value, int32_t width);
// Prints `width` blanks for 0, else PrintInt.
void PrintIntOrBlank(int32_t value, int32_t width);
// Prints the value in decimal without padding.
void IntToText(int32_t value);

// Money to cents: trunc(x * 100 + 0.50001) * 0.01. The 0.00001 lifts amounts held in binary
// just below their decimal value (2.675) to the next cent.
double RoundCentsPositive(double x);
// RoundCentsPositive of the magnitude with the sign put back: halves round away from zero.
double RoundCents(double x);

// The value in `width` characters (at most 20) with `decimals` decimals, rounded half up on
// the magnitude, right-aligned with leading blanks and a "-" before the first digit of a
// negative value (a negative amount that rounds to zero keeps its sign: " -0.00"). Decimals
// are given up one by one until the rounded value fits the places left after the point and
// the sign (123456.7 in 8.2 is "123456.7", 999.996 in 6.2 is "1000.0"). A value that does
// not fit even without decimals, or that is not finite, fills the width with "*".
void FormatFloat(double value, int32_t width, int32_t decimals, char* destination);
