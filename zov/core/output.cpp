// The output target, the writes that go through it, the client socket's line buffer and
// the end of the output.
#include "zov/core/output.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "common/bufstream.h"
#include "common/failure.h"
#include "common/tdp.h"
#include "common/tdpserver.h"
#include "platform/sockets/socket.h"
#include "zov/core/heap.h"
#include "zov/core/openstreams.h"

namespace {

// Routes text to one target at a time and closes the output down at the end of a run. WriteOutput
// picks the target from the current selection, then the report-to-server flag, then the window
// sink, and the formatting helpers end up there too. Text for a client socket gathers in a shared
// line buffer that is sent when a text ends in a line feed or the next one would not fit.
// Selections are replaced whole through Select and can be stacked with PushSelection and
// PopSelection. Remote text also moves the window's output position.
constexpr char kEsc = 27;
constexpr int32_t kLineBufferSize = 1024;
constexpr int32_t kReportReplySize = 128;

OutputSink* windowSink = nullptr;

// At most one of socket, file and tuple is set; none means the window.
struct Selection {
  int32_t socket = 0;
  BufStream* file = nullptr;
  RV tuple = nullptr;
  DrawingDevice* device = nullptr;
};

Selection current;
std::vector<Selection> selectionStack;
bool reportToServer = false;
char lineBuffer[kLineBufferSize];
int32_t lineFill = 0;
void (*closeMainWindow)() = nullptr;

// The collected tuples of the current and the stacked selections stay alive.
void MarkSelectedTuples() {
  if (current.tuple) MarkRV(current.tuple);
  for (const Selection& s : selectionStack)
    if (s.tuple) MarkRV(s.tuple);
}

// Registers the marker once, however many tuples are selected or selections pushed; a collected
// tuple may be reachable only from these globals.
void EnsureRootMarker() {
  static bool added = false;
  if (!added) {
    AddRootMarker(MarkSelectedTuples);
    added = true;
  }
}

// The selection uses 0 for no socket while SetOutputSocket is given -1, so the two are translated
// here.
void Select(const Selection& s) {
  current = s;
  SetOutputSocket(s.socket ? s.socket : -1);
}

void SendLineBuffer() {
  if (lineFill > 0) ServerSend(current.socket, lineBuffer, lineFill);
  lineFill = 0;
}

// A line feed at the end moves down a line; a carriage return before it (or last) back to
// the indent.
void MoveForText(const char* bytes, int32_t length) {
  // ESC command lines are not visible text, so they leave the position alone. Reading the first
  // and last byte relies on WriteOutput having turned away empty texts.
  if (!windowSink || bytes[0] == kEsc) return;
  bool lineFeed = bytes[length - 1] == '\n';
  // For "a\r\n" last is 1 and finds the carriage return; for a lone "\n" it is -1, which the next
  // line guards against.
  int32_t last = lineFeed ? length - 2 : length - 1;
  bool carriageReturn = last >= 0 && bytes[last] == '\r';
  windowSink->MovePosition(lineFeed, carriageReturn);
}

void WriteToClient(const char* bytes, int32_t length) {
  // Waiting text goes out first, which keeps the order. With 1000 bytes waiting and 100 more
  // coming, the 1000 are sent and the 100 start a new buffer; a text over 1024 bytes then bypasses
  // the buffer.
  if (lineFill + length > kLineBufferSize) SendLineBuffer();
  if (length > kLineBufferSize) {
    ServerSend(current.socket, bytes, length);
  } else {
    memcpy(lineBuffer + lineFill, bytes, static_cast<size_t>(length));
    lineFill += length;
    if (lineBuffer[lineFill - 1] == '\n') SendLineBuffer();
  }
  MoveForText(bytes, length);
}

}  // namespace

void SetOutputSink(OutputSink* sink) { windowSink = sink; }

std::string TakePendingClientText() {
  std::string pending(lineBuffer, static_cast<size_t>(lineFill));
  lineFill = 0;
  return pending;
}
OutputSink* CurrentOutputSink() { return windowSink; }

void WriteOutput(const char* bytes, int32_t length) {
  if (length <= 0) return;
  if (current.socket) {
    WriteToClient(bytes, length);
  } else if (current.tuple) {
    // Protected because the new string belongs to no other value until AppendValue has stored it.
    RV text = Protect(MakeStringN(bytes, length));
    AppendValue(current.tuple, text);
    Pop();
  } else if (current.file) {
    // A selected file or tuple is tested before the report flag, so its text stays local even in a
    // report-to-server run.
    for (int32_t i = 0; i < length; i++) BufPutc(current.file, static_cast<uint8_t>(bytes[i]));
  } else if (reportToServer) {
    TdpClientSend(TdpClientSocket(), bytes, length, true);
    MoveForText(bytes, length);
  } else if (windowSink) {
    windowSink->Write(bytes, length);
  }
}

void WriteOutputText(const char* text) { WriteOutput(text, static_cast<int32_t>(strlen(text))); }

namespace {

void WriteFormatted(const char* prefix, const char* format, va_list args) {
  va_list copy;
  // Measuring uses up an argument list, so it runs on a copy and args stays fresh for the real
  // formatting.
  va_copy(copy, args);
  int needed = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) return;
  std::string text(prefix);
  size_t start = text.size();
  // One extra byte holds vsnprintf's closing zero and is cut off again below. Prefix and text
  // leave in a single WriteOutput call, so MoveForText sees the ESC as the first byte.
  text.resize(start + static_cast<size_t>(needed) + 1);
  vsnprintf(text.data() + start, static_cast<size_t>(needed) + 1, format, args);
  text.resize(start + static_cast<size_t>(needed));
  WriteOutput(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

void OutputFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted("", format, args);
  va_end(args);
}

void WriteEscLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char esc[2] = {kEsc, 0};
  WriteFormatted(esc, format, args);
  va_end(args);
}

bool OutputIsFile() { return current.file != nullptr || (!OutputIsRemote() && !current.tuple && windowSink && windowSink->IsFile()); }

void FlushOutput() {
  if (current.file) BufFlush(current.file);
  if (windowSink) windowSink->Flush();
}

bool OutputIsRemote() { return reportToServer || current.socket != 0; }
int32_t SelectedOutputSocket() { return current.socket; }
BufStream* OutputFile() { return current.file; }
RV OutputTuple() { return current.tuple; }
void SetReportToServer(bool on) { reportToServer = on; }
bool ReportsToServer() { return reportToServer; }

void SelectOutputSocket(int32_t socket) { Select({socket, nullptr, nullptr, nullptr}); }

void SelectOutputTuple(RV tuple) {
  EnsureRootMarker();
  // Carries the device over, so drawing still reaches a selected bitmap while text is collected.
  Select({0, nullptr, tuple, current.device});
}

void SelectOutputFile(BufStream* stream) { Select({0, stream, nullptr, nullptr}); }

void SelectOutputDevice(DrawingDevice* device) { Select({0, nullptr, nullptr, device}); }

DrawingDevice* SelectedDrawingDevice() { return current.device; }

void ForgetDrawingDevice(DrawingDevice* device) {
  if (current.device == device) current.device = nullptr;
  // Stacked selections are cleared too, or a later PopSelection would bring back a released
  // device.
  for (Selection& s : selectionStack)
    if (s.device == device) s.device = nullptr;
}

void PushSelection() {
  EnsureRootMarker();
  selectionStack.push_back(current);
  Select({});
}

bool PopSelection() {
  if (selectionStack.empty()) return false;
  Selection top = selectionStack.back();
  selectionStack.pop_back();
  Select(top);
  return true;
}

void SetEndOutputCloser(void (*close_main_window)()) { closeMainWindow = close_main_window; }

void EndOutput() {
  CloseOpenOutputStreams(current.file);
  // The streams are closed by now, so no selection, current or stacked, may keep pointing at one.
  current.file = nullptr;
  for (Selection& s : selectionStack) s.file = nullptr;
  if (windowSink) windowSink->Flush();
  if (current.socket) {
    // The closing line feed makes WriteToClient send the buffer at once, so the client has the
    // command before its input is awaited.
    WriteEscLine("end\n");
    TakeClientInput(current.socket, true);
  } else if (reportToServer) {
    const char line[] = "\33end\n";
    int32_t socket = TdpClientSocket();
    // Sent directly, because WriteEscLine would put the line into a tuple if one were still
    // selected.
    TdpClientSend(socket, line, static_cast<int32_t>(strlen(line)), true);
    char reply[kReportReplySize];
    platform::ReceiveSocket(socket, reply, sizeof reply);
    if (closeMainWindow) closeMainWindow();
  }
}
