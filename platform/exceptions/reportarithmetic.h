// Report arithmetic: while a ReportArithmetic object lives, this thread's floating-point
// operations round toward zero and no floating-point condition traps (a division by zero
// gives an infinity, an invalid operation a NaN), as the report programs' figures expect.
// The thread's previous mode comes back when the object goes.
#pragma once
#include <fenv.h>

namespace platform {

class ReportArithmetic {
 public:
  ReportArithmetic();
  ~ReportArithmetic();
  ReportArithmetic(const ReportArithmetic&) = delete;
  ReportArithmetic& operator=(const ReportArithmetic&) = delete;

 private:
  fenv_t saved_;
};

}  // namespace platform
