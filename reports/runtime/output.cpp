// The report output: the stream buffer and its sends, the opening and end of the stream,
// and the command lines.
#include "reports/runtime/output.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "common/failure.h"
#include "common/tdp.h"
#include "common/tdpreport.h"
#include "common/tdpserver.h"
#include "common/tdpsockets.h"
#include "reports/runtime/host.h"
#include "reports/runtime/viewer.h"

namespace {

// A byte is added after the check, so the buffer holds one more.
constexpr int32_t kStreamBufferSize = 8192;
constexpr int32_t kConnectTries = 10;
constexpr int32_t kViewerWaitSeconds = 60;
constexpr int32_t kEndWaitSeconds = 3600;

// The flags and the drill target can be read from another thread, hence the atomics and the lock.
// buffer and fill have neither, so stream bytes must come from one thread. A socket of 0 means
// none.
struct StreamState {
  std::atomic<bool> streamMode{false};
  std::atomic<bool> listening{false};
  int32_t viewerSocket = 0;  // listening: the accepted viewer
  int32_t outputSocket = 0;  // connected: the socket to the viewer
  char buffer[kStreamBufferSize + 1];
  int32_t fill = 0;
  std::mutex drillLock;
  DrillTarget drill;
};

// Not owned: nothing here deletes the viewer. The output routines load it once into a local, so
// the null test and the call use the same pointer.
std::atomic<ReportViewer*> report_viewer{nullptr};

StreamState& Stream() {
  static StreamState state;
  return state;
}

bool ListensFor(const char* host) { return std::strcmp(host, "0.0.0.0") == 0 || std::strcmp(host, "NOPARAMS") == 0; }

// The first viewer to send becomes the report's viewer; then nobody else may connect.
// Connections that close without sending (a port scan) are no viewers.
void AcceptViewer(int32_t port) {
  StreamState& stream = Stream();
  SetCountdown(kViewerWaitSeconds);
  ListenForViewer(port);
  // What the viewer sends first lands here and is not looked at; only the socket it came from
  // counts.
  static uint8_t dropped[kTdpChunkSize];
  int32_t socket = 0;
  int32_t length = 0;
  while (TdpReadServerEvent(TdpServerQueue(), &socket, &length, dropped) == 0) continue;
  StopListeningForViewers();
  // Stored before the flag, because FlushOutput uses this socket as soon as listening is set.
  stream.viewerSocket = socket;
  stream.listening = true;
  // The report runs as long as it needs; the wait for the viewer's leave starts at its end.
  SetCountdown(-1);
}

void ConnectToViewer(const char* host, int32_t port) {
  StreamState& stream = Stream();
  if (TdpConnect(ReportWindowHandle(), host, port, 0, kConnectTries) != 1) FatalError("TdpConnect failed");
  // The socket comes before stream mode: with the mode on and no socket, FlushOutput drops the
  // bytes.
  stream.outputSocket = TdpClientSocket();
  stream.streamMode = true;
}

void Command(const CommandLine& line) { StreamText(line.Line()); }

}  // namespace

void SetReportViewer(ReportViewer* viewer) { report_viewer.store(viewer); }
ReportViewer* CurrentReportViewer() { return report_viewer.load(); }

bool StreamMode() { return Stream().streamMode; }
void SetStreamMode(bool on) { Stream().streamMode = on; }
bool Listening() { return Stream().listening; }

// Stream mode goes before the viewer, which then gets nothing. The answer is 1 even when the byte
// goes nowhere.
int32_t OutChar(uint8_t byte) {
  if (StreamMode()) {
    StreamChar(byte);
  } else if (ReportViewer* viewer = CurrentReportViewer()) {
    viewer->Char(byte);
  }
  return 1;
}

// Buffers in either mode; FlushOutput decides whether the bytes are sent. A newline or form feed
// flushes at once. A run without either goes out in pieces of 8193 bytes: at fill 8192 the check
// still passes and the byte takes the last place, then the next call flushes first.
void StreamChar(uint8_t byte) {
  StreamState& stream = Stream();
  if (stream.fill > kStreamBufferSize) FlushOutput();
  stream.buffer[stream.fill++] = static_cast<char>(byte);
  if (byte == '\n' || byte == '\f') FlushOutput();
}

void StreamText(std::string_view text) {
  for (char c : text) StreamChar(static_cast<uint8_t>(c));
}

// Empties the buffer whether or not anything was sent, so text flushed outside stream mode is
// lost, not kept for later.
void FlushOutput() {
  StreamState& stream = Stream();
  if (stream.fill > 0 && StreamMode()) {
    if (stream.listening) {
      ServerSend(stream.viewerSocket, stream.buffer, stream.fill);
    } else if (stream.outputSocket != 0) {
      TdpClientSend(stream.outputSocket, stream.buffer, stream.fill, false);
    }
  }
  stream.fill = 0;
}

void OpenReportOutput(const char* host, int32_t port) {
  if (ListensFor(host)) {
    AcceptViewer(port);
  } else {
    ConnectToViewer(host, port);
  }
  Command(CommandLine("printaspect").Number(10).Number(19));
}

// The end command is written before the wait, which only a listening report makes, under a new
// countdown in place of the -1 from AcceptViewer. A connected report returns at once.
void EndReportOutput() {
  StreamState& stream = Stream();
  Command(CommandLine("end"));
  if (!stream.listening) return;
  SetCountdown(kEndWaitSeconds);
  TakeClientInput(stream.viewerSocket, true);
}

void CloseReportOutput() {
  StreamState& stream = Stream();
  // Looping over addresses lets the zero reach the stream state, so a second call closes nothing.
  for (int32_t* socket : {&stream.viewerSocket, &stream.outputSocket}) {
    if (*socket != 0) TdpCloseSocket(*socket);
    *socket = 0;
  }
}

void OutPage(int32_t width, int32_t height) {
  if (StreamMode()) return Command(CommandLine("page").Number(width).Number(height));
  if (ReportViewer* viewer = CurrentReportViewer()) viewer->Page(width, height);
}

void OutFont(const char* face, int32_t size) {
  if (StreamMode()) {
    Command(CommandLine("font").Quoted(face).Number(size));
    return Command(CommandLine("printaspect").Number(0).Number(0));
  }
  if (ReportViewer* viewer = CurrentReportViewer()) viewer->Font(face, size);
}

void OutCoord(int32_t x, int32_t y) {
  if (StreamMode()) return Command(CommandLine("coord").Number(x).Number(y));
  if (ReportViewer* viewer = CurrentReportViewer()) viewer->Coord(x, y);
}

void OutRect(int32_t width, int32_t height) {
  if (StreamMode()) return Command(CommandLine("rect").Number(width).Number(height));
  if (ReportViewer* viewer = CurrentReportViewer()) viewer->Rect(width, height);
}

void OutBitmap(const char* file, int32_t width, int32_t height) {
  // No bitmap command is streamed; only a report viewer set in this process gets the picture.
  if (StreamMode()) return;
  if (ReportViewer* viewer = CurrentReportViewer()) viewer->Bitmap(file, width, height);
}

void OutName(const char* name) {
  SetReportName(name);
  if (StreamMode()) Command(CommandLine("name").Quoted(name));
}

void OutDrill(const char* program, const char* arguments, int32_t start1, int32_t length1, int32_t start2,
              int32_t length2, const char* extra) {
  {
    // The target is kept in either mode for CurrentDrill. The lock ends before the command is
    // sent, so a slow send does not hold up a reader.
    std::lock_guard<std::mutex> hold(Stream().drillLock);
    Stream().drill = DrillTarget{program, arguments, start1, length1, start2, length2, extra};
  }
  if (!StreamMode()) return;
  Command(CommandLine("drill")
              .Quoted(program)
              .Quoted(arguments)
              .Number(start1)
              .Number(length1)
              .Number(start2)
              .Number(length2)
              .Text(extra));
}

void OutPageFormat(int32_t format) {
  if (StreamMode()) Command(CommandLine("pageformat").Number(format));
}

void OutRunWait(const char* program, const char* arguments) {
  // Nothing is put between the two texts, so the arguments must bring their own blank: "x.exe" and
  // " 5" give "x.exe 5".
  if (StreamMode()) Command(CommandLine("runwait").Text(std::string(program) + arguments));
}

void OutNoMargins() {
  if (StreamMode()) Command(CommandLine("nomargins"));
}

void OutCommand(const CommandLine& line) {
  if (StreamMode()) Command(line);
}

DrillTarget CurrentDrill() {
  // The copy is made under the lock, so the caller gets one whole target, not a mix of two.
  std::lock_guard<std::mutex> hold(Stream().drillLock);
  return Stream().drill;
}
