// The report's global frame.
#include "reports/runtime/globalframe.h"

// Keeps one zero-initialised frame for the whole process, made on first use; SetParameterText
// later fills it except for spare and serverRecords, which keep their values.
GlobalFrame& Globals() {
  static GlobalFrame frame{};
  return frame;
}

void SetParameterText(std::string_view text) {
  GlobalFrame& frame = Globals();
  for (int32_t i = 0; i < kParameterTextWidth; ++i) {
    char c = static_cast<size_t>(i) < text.size() ? text[static_cast<size_t>(i)] : ' ';
    frame.parameters[i] = c == '_' ? ' ' : c;
  }
  frame.xMark = 'X';
  frame.wordSize[0] = '3';
  frame.wordSize[1] = '2';
  frame.lockTableMode = 'Y';
}
