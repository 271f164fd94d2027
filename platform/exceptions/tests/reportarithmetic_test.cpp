#include "platform/exceptions/reportarithmetic.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::ReportArithmetic;

namespace {
// Kept out of line so the compiler cannot fold the divisions at the default rounding.
__attribute__((noinline)) double Quotient(double a, double b) {
  volatile double dividend = a, divisor = b;
  return dividend / divisor;
}
}  // namespace

TEST(ReportArithmetic, RoundsTowardZeroWithTrapsOffThenRestores) {
  // 1/10 to nearest is just above a tenth: rounding toward zero must give less.
  double nearest = Quotient(1.0, 10.0);
  {
    ReportArithmetic mode;
    EXPECT_EQ(fegetround(), FE_TOWARDZERO);
    EXPECT_LT(Quotient(1.0, 10.0), nearest);
    EXPECT_GT(Quotient(-1.0, 10.0), -nearest);
    EXPECT_TRUE(std::isinf(Quotient(1.0, 0.0)));
    EXPECT_TRUE(std::isnan(Quotient(0.0, 0.0)));
  }
  EXPECT_EQ(fegetround(), FE_TONEAREST);
  EXPECT_EQ(Quotient(1.0, 10.0), nearest);
}
