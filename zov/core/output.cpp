// The current output sink and the writes that go through it.
#include "zov/core/output.h"

#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

StreamSink standardOutput(stdout, false);
OutputSink* current = &standardOutput;

}  // namespace

void StreamSink::Write(const char* bytes, int32_t length) {
  if (length > 0) fwrite(bytes, 1, static_cast<size_t>(length), stream_);
}

void StreamSink::Flush() { fflush(stream_); }

void SetOutputSink(OutputSink* sink) { current = sink ? sink : &standardOutput; }
OutputSink* CurrentOutputSink() { return current; }

void WriteOutput(const char* bytes, int32_t length) { current->Write(bytes, length); }

void WriteOutputText(const char* text) {
  current->Write(text, static_cast<int32_t>(strlen(text)));
}

void OutputFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int needed = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed > 0) {
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    vsnprintf(text.data(), text.size(), format, args);
    current->Write(text.data(), needed);
  }
  va_end(args);
}

bool OutputIsFile() { return current->IsFile(); }
void FlushOutput() { current->Flush(); }
