// Text and real compares and the field copy of report routines.
#include "reports/runtime/core.h"

#include <cmath>

namespace {

// Compares texts and reals and fills fixed-width fields, with blanks standing for whatever a
// shorter text lacks.
constexpr char kBlank = ' ';

int32_t CompareBytes(char a, char b) {
  auto left = static_cast<int8_t>(a);
  auto right = static_cast<int8_t>(b);
  if (left == right) return 0;
  return left < right ? -1 : 1;
}

}  // namespace

int32_t RtStrCmp(std::string_view a, std::string_view b) {
  size_t width = a.size() > b.size() ? a.size() : b.size();
  for (size_t i = 0; i < width; ++i) {
    // The padding takes part in the order: "AB" equals "AB  " but is above "AB" followed by byte
    // 1, since 32 > 1.
    char left = i < a.size() ? a[i] : kBlank;
    char right = i < b.size() ? b[i] : kBlank;
    if (int32_t order = CompareBytes(left, right)) return order;
  }
  return 0;
}

bool RtFloatLt(double a, double b) { return a < b; }
bool RtFloatGt(double a, double b) { return std::isunordered(a, b) || a > b; }
bool RtFloatLe(double a, double b) { return a <= b; }
bool RtFloatGe(double a, double b) { return std::isunordered(a, b) || a >= b; }
bool RtFloatEq(double a, double b) { return std::isunordered(a, b) || a == b; }
// Plain != is true for NaN, so unordered pairs are ruled out first.
bool RtFloatNe(double a, double b) { return !std::isunordered(a, b) && a != b; }

void CopyToField(std::span<char> field, const char* text) {
  size_t i = 0;
  // The width is tested first, so a text that fills the field needs no NUL.
  for (; i < field.size() && text[i] != 0; ++i) field[i] = text[i];
  for (; i < field.size(); ++i) field[i] = kBlank;
}
