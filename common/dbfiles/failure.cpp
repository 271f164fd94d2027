// Reporting the file layer's failures to the program's handler, or throwing them.
#include "common/dbfiles/failure.h"

#include <cstdarg>
#include <cstdio>

#include "platform/base/lasterror.h"

namespace dbfiles {

namespace {

// Formats a printf text into a Failure and hands it to this one process-wide handler, or throws it
// when none is installed.
FailureHandler handler = nullptr;

[[noreturn]] void Report(const Failure& failure) {
  if (handler != nullptr) handler(failure);
  // Also reached if a handler returns, so control still never goes back to the failing caller.
  throw failure;
}

std::string Formatted(const char* format, va_list args) {
  // Longer texts are cut to 1023 characters.
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

}  // namespace

void SetFailureHandler(FailureHandler installed) { handler = installed; }

void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Formatted(format, args);
  va_end(args);
  Report(Failure(text));
}

void FailWithErrno(int err, const char* format, ...) {
  // Sets the thread's last error and keeps the translated code for the Failure.
  const int32_t code = static_cast<int32_t>(platform::SetLastFileError(err));
  va_list args;
  va_start(args, format);
  const std::string text = Formatted(format, args);
  va_end(args);
  Report(Failure(text, code));
}

}  // namespace dbfiles
