// The one place where the stores raise their failures.
#include "zov/stores/storeerror.h"

#include <cstdarg>
#include <cstdio>

#include "platform/base/lasterror.h"

namespace {

// Formats a failure's text and throws it as a StoreError whose flags say whether the operand's
// place and the system error's name belong to the message; texts are cut at 511 characters.
std::string Format(const char* format, va_list args) {
  char buffer[512];
  vsnprintf(buffer, sizeof buffer, format, args);
  return buffer;
}

}  // namespace

void StoreFailure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  throw StoreError(std::move(text), false, false, 0);
}

void StoreSystemFailure(const char* format, ...) {
  // Read first, because formatting the text could change the last error.
  uint32_t error = platform::GetLastError();
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  throw StoreError(std::move(text), false, true, error);
}

void StoreOperandFailure(bool with_error, const char* format, ...) {
  uint32_t error = platform::GetLastError();
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  // The error is stored even when with_error is false, so HasError() decides whether it counts.
  throw StoreError(std::move(text), true, with_error, error);
}
