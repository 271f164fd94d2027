// The compile error box and the parser's assertion box.
#include "tarvowin/qfm/compileerror.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/failure.h"
#include "platform/window/message_box.h"
#include "tarvowin/qfm/source.h"
#include "tarvowin/qfm/viewreports.h"

namespace {

// Turns a compile failure into one bounded text, shows it in a box and ends the client. Parser
// errors are passed through the same path, while the assertion box returns to its caller.
constexpr size_t kMessageSize = 256;

}  // namespace

void CompileError(const char* format, ...) {
  char line[64];
  std::snprintf(line, sizeof line, ", line %d", static_cast<int>(QfmLine()));
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::string text = std::string(message) + ", in file " + CurrentSourceName() + line + " parsing\r\n" +
                     SourceLineText();
  // The limit covers the whole text, so a long message leaves less room for the source line, which
  // comes last and is cut first.
  if (text.size() >= kMessageSize) text.resize(kMessageSize - 1);
  const std::string caption = std::string("TARVO 3/ZEPT/QFM MAJOR ERROR - Contact ") + SupportContact();
  // The text goes in as an argument of "%s", so a percent sign in the source line is not taken as
  // a format.
  ReportBox(caption.c_str(), nullptr, platform::MB_TASKMODAL | platform::MB_ICONERROR, "%s", text.c_str());
  AbortClient();
}

void ReportParseError(const char* message) {
  CompileError("?Line %ld, %s\n", static_cast<long>(QfmLine()), message);
}

void TabrixAssert(int32_t condition) {
  if (condition == 0) platform::MessageBox(0, "Tabrix Assert failed", "Serious Error", platform::MB_OK);
}
