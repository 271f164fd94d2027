// A report program for tests, whose body the test picks with PROBE_BODY:
//   hello (the default)  prints "Hello" and a line end, then selects Courier New 8
//   escape               prints "A", an ESC, "end", a line feed, "B" and a line feed
//   long                 prints 20,000 letters without a line feed
//   keys                 writes each key code it gets to standard output ("key N"), until "q"
//   parameters           writes "[parameter text]" and the marks after it to standard output
//   folder               writes the program folder to standard output
//   subtask              starts the sub task $PROBE_TASK, then writes "spawned"
//   registry             writes "[value]" of the registry value Product\$PROBE_VALUE
//   serial               on the port $PROBE_PORT: sends "A" and writes "sent"; runs a system
//                        command ("armed"); then writes "got N" for each byte received, until
//                        "q", and "after N" for the read after it
//   modem                writes the modem status of the port $PROBE_PORT
//   lines                prints "Line 1" ... "Line 150" (CR LF each), a form feed, "AB" at
//                        x 0 and "CD" at x 3000 on one line, CR LF, then "*end*" without a
//                        line end; then sets the page to $PROBE_PAGE ("WIDTH HEIGHT"), if any
//   picture              draws the BMP file $PROBE_BMP an inch square at (1200, 1200)
//   drill                names the drill program $PROBE_DRILL (arguments "rec x", fields
//                        (0, 4) and (5, 4)) and prints the run 9001 a"bc
//   pages                a paged report of company HJ01 "Harbour Joinery Pty Ltd" in period
//                        2103: width $PROBE_WIDTH (132), title $PROBE_TITLE ("Probe Report"),
//                        sub-title $PROBE_SUBTITLE (blank), headings "Col A" to "Col D", and
//                        the lines "Row 1" ... "Row $PROBE_ROWS" (140); in disk output (the
//                        17th character of the parameter text "D") it takes its spool number
//                        from the database of its current folder
// Started as "probe HOST PORT [...]" it streams its output to HOST:PORT (or listens on PORT
// for "0.0.0.0" and "NOPARAMS"); with other arguments the output stays in the window.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/processes/commandline.h"
#include "platform/processes/environment.h"
#include "platform/processes/thisprocess.h"
#include "reports/runtime/core.h"
#include "reports/runtime/dbaccess.h"
#include "reports/runtime/globalframe.h"
#include "reports/runtime/host.h"
#include "reports/runtime/hostservices.h"
#include "reports/runtime/output.h"
#include "reports/runtime/pages.h"
#include "reports/runtime/processes.h"
#include "reports/runtime/registryvalues.h"
#include "reports/runtime/serialline.h"
#include "reports/runtime/system.h"
#include "reports/runtime/texts.h"
#include "reports/runtime/windowviewer.h"

namespace {

constexpr int32_t kLongTextSize = 20000;

void Tell(const std::string& line) {
  std::string text = line + '\n';
  if (write(STDOUT_FILENO, text.data(), text.size()) < 0) std::abort();
}

void Hello() {
  RtPrintN("Hello");
  RtPrint4(kLineEnd);
  OutFont("Courier New", 8);
}

void Escape() { RtPrintN("A\x1b" "end\nB\n"); }

void Long() {
  std::string text;
  for (int32_t i = 0; i < kLongTextSize; ++i) text += static_cast<char>('a' + i % 26);
  RtPrintN(text);
}

void Keys() {
  for (;;) {
    uint8_t key = ViewerGetKey();
    Tell("key " + std::to_string(key));
    if (key == 'q') return;
  }
}

void Parameters() {
  const GlobalFrame& frame = Globals();
  Tell("[" + std::string(frame.parameters, kParameterTextWidth) + "]" + frame.xMark + std::string(frame.wordSize, 2) +
       frame.lockTableMode);
}

void Folder() { Tell(ProgramFolder()); }

std::string Setting(const char* name) { return platform::GetEnvironmentVariable(name).value_or(""); }

void SubTask() {
  SpawnSubTask(Setting("PROBE_TASK").c_str(), 0);
  Tell("spawned");
}

void Registry() { Tell("[" + RegistryValue("Product", Setting("PROBE_VALUE").c_str()) + "]"); }

void Serial() {
  std::string port = Setting("PROBE_PORT");
  RtSerialWrite('A', 0, port.c_str());
  Tell("sent");
  char status[4];
  RtSysCall("trueX", status);
  Tell("armed");
  for (;;) {
    int32_t byte = RtSerialRead(0, port.c_str());
    if (byte == 0) {
      usleep(5000);
      continue;
    }
    Tell("got " + std::to_string(byte));
    if (byte == 'q') break;
  }
  Tell("after " + std::to_string(RtSerialRead(0, port.c_str())));
}

void Modem() {
  RtSerialRead(0, Setting("PROBE_PORT").c_str());
  Tell(std::to_string(ModemStatus()));
}

void Lines() {
  for (int32_t line = 1; line <= 150; ++line) {
    RtPrintN("Line " + std::to_string(line));
    RtPrint4(kLineEnd);
  }
  RtPrintN("\f");
  RtPrintN("AB");
  OutCoord(3000, ViewerY());
  RtPrintN("CD");
  RtPrint4(kLineEnd);
  RtPrintN("*end*");
  int32_t width = 0, height = 0;
  if (std::sscanf(Setting("PROBE_PAGE").c_str(), "%d %d", &width, &height) == 2) OutPage(width, height);
}

void Picture() {
  OutCoord(1200, 1200);
  OutBitmap(Setting("PROBE_BMP").c_str(), 1200, 1200);
}

void Drill() {
  OutDrill(Setting("PROBE_DRILL").c_str(), "rec x", 0, 4, 5, 4, "");
  RtPrintN("9001 a\"bc");
  RtPrint4(kLineEnd);
}

int32_t NumberSetting(const char* name, int32_t otherwise) {
  std::string text = Setting(name);
  int32_t value = otherwise;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// What the report's start-up sets before the body runs.
void StartPagedReport() {
  InitStdLibrary();
  CopyToField(CompanyCode, "HJ01");
  CopyToField(CompanyName, "Harbour Joinery Pty Ltd");
  CopyToField(AccountPeriod, "2103");
  CopyToField(SubTitle, Setting("PROBE_SUBTITLE").c_str());
  ReportWidth = NumberSetting("PROBE_WIDTH", 132);
  if (OutputMode() == 'D') RtOpenDb();
}

void Pages() {
  StartPagedReport();
  const std::string title = platform::GetEnvironmentVariable("PROBE_TITLE").value_or("Probe Report");
  SetReportTitle(title.c_str(), "Col A", "Col B", "Col C", "Col D");
  int32_t rows = NumberSetting("PROBE_ROWS", 140);
  for (int32_t row = 1; row <= rows; ++row) {
    PrintText(("Row " + std::to_string(row)).c_str());
    NewLine();
  }
  EndReport();
  RtCloseDb();
}

void RunBody() {
  std::string body = platform::GetEnvironmentVariable("PROBE_BODY").value_or("hello");
  if (body == "escape") return Escape();
  if (body == "long") return Long();
  if (body == "keys") return Keys();
  if (body == "parameters") return Parameters();
  if (body == "folder") return Folder();
  if (body == "subtask") return SubTask();
  if (body == "registry") return Registry();
  if (body == "serial") return Serial();
  if (body == "modem") return Modem();
  if (body == "lines") return Lines();
  if (body == "picture") return Picture();
  if (body == "drill") return Drill();
  if (body == "pages") return Pages();
  Hello();
}

}  // namespace

void ReportMain() {
  std::vector<std::string> words = platform::SplitCommandLine(platform::GetCommandLine());
  int32_t port = 0;
  bool streamed = words.size() >= 3 &&
                  std::from_chars(words[2].data(), words[2].data() + words[2].size(), port).ec == std::errc();
  if (streamed) OpenReportOutput(words[1].c_str(), port);
  RunBody();
  if (streamed) EndReportOutput();
}
