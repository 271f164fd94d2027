// Rounding toward zero with traps off for report arithmetic.
#include "platform/exceptions/reportarithmetic.h"

namespace platform {

ReportArithmetic::ReportArithmetic() {
  fegetenv(&saved_);
  fesetround(FE_TOWARDZERO);
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
}

ReportArithmetic::~ReportArithmetic() { fesetenv(&saved_); }

}  // namespace platform
