// The compile-time error route. A failed compile ends the process with exit code 1, so a
// parent that waits for the script never reads a failed compile as success.
#include "zov/core/compileerror.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/failure.h"
#include "zov/core/source.h"

namespace {

constexpr uint32_t kBoxStyle = 0x10 | 0x10000 | 0x40000;  // error icon, foreground, topmost
constexpr size_t kMessageSize = 256;

[[noreturn]] void ShowAndExit(const char* file, const char* detail) {
  std::string message = std::string("Zov error parsing, \"") + (file ? file : "") + "\", " + detail;
  if (message.size() >= kMessageSize) message.resize(kMessageSize - 1);
  ReportBox("Zov Compile Time Error", nullptr, kBoxStyle, "%s", message.c_str());
  std::exit(1);
}

}  // namespace

void CompileTimeError(const char* format, ...) {
  char detail[kMessageSize];
  va_list args;
  va_start(args, format);
  vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  ShowAndExit(CurrentSourcePlace().file, detail);
}

void ReportSyntaxError(const char* message) { ReportSyntaxErrorAt(CurrentSourcePlace(), message); }

void ReportSyntaxErrorAt(const SourcePlace& place, const char* message) {
  char detail[kMessageSize];
  snprintf(detail, sizeof detail, "?Line %ld, %s\n", static_cast<long>(place.line), message);
  ShowAndExit(place.file, detail);
}
