// The interpreter's output target: everything a script prints goes through WriteOutput to
// a client socket (a remote viewer reads it), a tuple that collects the texts, a file, or
// the window (through the window's sink). Layout and drawing become ESC command lines when
// the output is remote. The target can be changed and stacked by the selection builtins.
#pragma once
#include <cstdint>
#include <string>

#include "zov/core/value.h"

struct BufStream;
// A device that the window module's adders draw into at once, keeping nothing: a selected
// bitmap's (or metafile's). The window module defines and owns it.
struct DrawingDevice;

// What "the window" target does with text: the window module draws it as text items.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(const char* bytes, int32_t length) = 0;
  // Byte values are written raw to a file and as a hex dump anywhere else.
  virtual bool IsFile() const = 0;
  virtual void Flush() = 0;
  // Remote output moves the window's output position as the text would have, without
  // drawing: a line feed moves down a line, a carriage return back to the indent.
  virtual void MovePosition(bool /*line_feed*/, bool /*carriage_return*/) {}
};

// The window target's sink (none until set: text for the window is then dropped).
void SetOutputSink(OutputSink* sink);
OutputSink* CurrentOutputSink();

// Writes to the current target; an empty text does nothing.
void WriteOutput(const char* bytes, int32_t length);
void WriteOutputText(const char* text);
void OutputFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes one ESC command line: byte 27, then the formatted word and arguments ending "\n".
void WriteEscLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when byte values go raw (a file is the target).
bool OutputIsFile();
// Pushes what a file or the window holds buffered (not a socket's line buffer).
void FlushOutput();

// Output is remote when it goes to a client socket or the run reports to a server.
bool OutputIsRemote();
// The client socket output goes to; 0 when none.
int32_t SelectedOutputSocket();
BufStream* OutputFile();
RV OutputTuple();
void SetReportToServer(bool on);
bool ReportsToServer();

// Selecting a target clears the others. Socket 0 selects the window. A drawing device is
// cleared by selecting a socket or a file, not a tuple.
void SelectOutputSocket(int32_t socket);
void SelectOutputTuple(RV tuple);
void SelectOutputFile(BufStream* stream);
void SelectOutputDevice(DrawingDevice* device);
// The device adders draw into, or null.
DrawingDevice* SelectedDrawingDevice();
// A device about to be released leaves the current selection and the selection stack.
void ForgetDrawingDevice(DrawingDevice* device);
// Keeps the current selection on the selection stack and selects the window.
void PushSelection();
// Restores the selection pushed last; false when the stack is empty.
bool PopSelection();

// Hands over the text that waits in the client socket's line buffer, emptying it.
std::string TakePendingClientText();

// Ends the output at the end of a run (remote output: ESC "end" and the viewer's answer).
// Also flushes and closes every open output stream, the selected one first.
void EndOutput();
// When the report-to-server run ends, its main window is closed; start-up names it.
void SetEndOutputCloser(void (*close_main_window)());
