// The report output: in window mode it goes to the viewer of the report window; in stream
// mode it is a stream of text and command lines sent over TCP to a viewer that the report
// connected to, or that connected to the report (listening). The stream is buffered and
// sent at each line feed or form feed, and in blocks of at most 8,193 bytes.
//
// Stream mode is on when the host found "ServerReporting" or once the output connected;
// a listening report without "ServerReporting" sends nothing. Bytes sent before the output
// has a socket go nowhere. All of it runs on the report thread.
#pragma once
#include <cstdint>
#include <string>

#include "reports/runtime/commandline.h"

bool StreamMode();
void SetStreamMode(bool on);
// A viewer connected to the listening report.
bool Listening();

// A byte of report output: to the stream or to the viewer. Answers 1.
int32_t OutChar(uint8_t byte);
void StreamChar(uint8_t byte);
void StreamText(std::string_view text);
// Sends what the stream buffer holds (in stream mode; otherwise it is dropped).
void FlushOutput();

// Opens the stream: host "0.0.0.0" or "NOPARAMS" listens on the port and waits for the
// first viewer to send (60 seconds, then the process ends); any other host is connected
// to (10 tries a second apart; the last failure is fatal). Then "printaspect 10 19".
void OpenReportOutput(const char* host, int32_t port);
// Writes "end". A listening report then waits for the viewer: when it closes the process
// ends with exit code 0; when it sends, the report goes on. The wait lasts at most an hour.
void EndReportOutput();
// Closes the output connection at the end of the report.
void CloseReportOutput();

// The layout commands: command lines in stream mode, calls of the viewer otherwise.
void OutPage(int32_t width, int32_t height);
void OutFont(const char* face, int32_t size);
void OutCoord(int32_t x, int32_t y);
void OutRect(int32_t width, int32_t height);
// A picture from a BMP file drawn in the viewer like a rectangle (window mode only); a size
// of 0 is taken from the picture's proportions.
void OutBitmap(const char* file, int32_t width, int32_t height);
// The report's name: the window's title prefix; the start and running times become now.
void OutName(const char* name);
void OutDrill(const char* program, const char* arguments, int32_t start1, int32_t length1, int32_t start2,
              int32_t length2, const char* extra);
void OutPageFormat(int32_t format);
void OutRunWait(const char* program, const char* arguments);
void OutNoMargins();
// A command line of the report libraries' own (stream mode only).
void OutCommand(const CommandLine& line);

// The last drill OutDrill named, kept as copies for the viewer's right-click drill.
struct DrillTarget {
  std::string program;
  std::string arguments;
  int32_t start1 = 0;
  int32_t length1 = 0;
  int32_t start2 = 0;
  int32_t length2 = 0;
  std::string extra;
};
DrillTarget CurrentDrill();
