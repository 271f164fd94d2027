// Start-up and shutdown of a zov run.
#include "zov/main/startup.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/failure.h"
#include "common/scanargs.h"
#include "platform/desktop/atoms.h"
#include "platform/exceptions/guard.h"
#include "platform/gdi/screen.h"
#include "platform/processes/thisprocess.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "zov/builtins/disc_burners.h"
#include "zov/builtins/fields.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/pdf_builtins.h"
#include "zov/core/compile.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/openstreams.h"
#include "zov/core/output.h"
#include "zov/core/printer.h"
#include "zov/core/symbols.h"
#include "zov/window/window_thread.h"
#include "zov/window/windows.h"

namespace {

// Cutting the command line to 1023 bytes means that its first word and the closing zero always fit
// the 1024-byte buffer ChooseScript reads it into. Change the two sizes together.
constexpr size_t kKeptCommandLineLength = 1023;
constexpr size_t kProgramWordSize = 1024;

// Scroll bars, hidden until the first item, no beeps at the end, printing subtracts the
// physical offset, status title and seconds timer, menu bar.
constexpr uint32_t kMainWindowFlags = 0x3000354;
constexpr uint32_t kNoActivateFlag = 0x40000;
// This bit and the seconds timer bit are already set in kMainWindowFlags, so manifests clear them,
// while the other flags below start at zero and are switched on.
constexpr uint32_t kMenuBarFlag = 0x4;
constexpr uint32_t kSecondsTimerFlag = 0x10;
constexpr uint32_t kToolWindowFlag2 = 0x8;
constexpr uint32_t kTopmostFlag2 = 0x20;
constexpr uint32_t kFaxMenuFlag2 = 0x1000;
constexpr uint32_t kNoTitleBarFlag2 = 0x2000;
constexpr uint32_t kNoFileMenuFlag3 = 0x200;
// Justification word: bits 0 and 3 set, 1 and 2 clear.
constexpr uint16_t kJustifySet = 0x9;
constexpr uint16_t kJustifyClear = 0x6;

struct DocumentHandler {
  const char* lower;
  const char* upper;
  const char* script;  // with its trailing blank, which opening the file ignores
};
// ChooseScript runs through the whole table even after a match, so no script name here may contain
// the extension of a later row, or the choice would be rewritten a second time.
constexpr DocumentHandler kDocumentHandlers[] = {
    {".tuple", ".TUPLE", "Etr.zov "},
    {".etr", ".ETR", "Castellan\\DocumentDesigner.zov "},
    {".solenne", ".SOLENNE", "SolenneDocument.zov "},
    {".pdf", ".PDF", "Adobe.zov "},
};

// Null until RunZov has created the window; the helpers that use it test for that.
OWindow* mainWindow = nullptr;

// Returns the folder of the running executable with its closing slash, so "/opt/zov/zov" gives
// "/opt/zov/". When the link can't be read the result is empty. readlink writes no closing zero,
// hence the string is built from the returned length.
std::string ProgramFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string folder(path, static_cast<size_t>(n));
  return folder.substr(0, folder.rfind('/') + 1);
}

// The window target of a run. With no screen to show the window on, what the window
// receives is also written to standard output as it stands, so a run is never silent; each
// finished line goes out at once, so whoever reads the output sees a waiting script's lines.
class RunWindowSink : public WindowSink {
 public:
  explicit RunWindowSink(bool echo) : echo_(echo) {}
  // The window gets the bytes first, whatever the echo setting. A newline anywhere in the piece
  // flushes all of stdout, including an unfinished line after it; a piece without one stays
  // buffered until a later newline or Flush.
  void Write(const char* bytes, int32_t length) override {
    WindowSink::Write(bytes, length);
    if (!echo_ || length <= 0) return;
    fwrite(bytes, 1, static_cast<size_t>(length), stdout);
    if (std::memchr(bytes, '\n', static_cast<size_t>(length))) fflush(stdout);
  }
  void Flush() override { fflush(stdout); }
  bool echoes() const { return echo_; }

 private:
  bool echo_;
};

// Posting doesn't wait for the window to close; RunZov does that through WaitOWindowThread.
void CloseMainWindow() {
  if (mainWindow) platform::PostMessage(mainWindow->hwnd, platform::WM_CLOSE, 0, 0);
}

void ShowCrashBox(const platform::GuardedFault& fault) {
  std::string text = CrashBoxText(fault.code, fault.address, KeptCommandLine());
  platform::MessageBox(mainWindow ? mainWindow->hwnd : 0, text, "Zov Execution Serious Error",
                       platform::MB_ICONERROR | platform::MB_TOPMOST | platform::MB_SETFOREGROUND);
}

}  // namespace

// An argument with no listed extension comes back unchanged along with its command line.
// Extensions match in all lower or all upper case, so ".Pdf" selects no handler.
ScriptChoice ChooseScript(const std::string& argument, const std::string& kept_command_line) {
  ScriptChoice choice{argument, kept_command_line};
  for (const DocumentHandler& handler : kDocumentHandlers) {
    if (choice.script.find(handler.lower) == std::string::npos && choice.script.find(handler.upper) == std::string::npos)
      continue;
    char programWord[kProgramWordSize] = "";
    ScanArgs(choice.kept_command_line.c_str(), "%s", {ScanWord(programWord)});
    std::string name = handler.script;
    // Removes the trailing blank, so every script in the table must end with one.
    name.pop_back();
    // With "zov a.pdf" and the argument a.pdf, the kept line becomes: zov Adobe.zov "a.pdf".
    // Further arguments are dropped from it. This must come before the next assignment, which
    // overwrites the document name.
    choice.kept_command_line = std::string(programWord) + " " + name + " \"" + choice.script + "\"";
    choice.script = handler.script;
  }
  return choice;
}

MainWindowFlags MainWindowFlagsFor(int32_t show_command, bool (*is_manifest)(const char* name)) {
  MainWindowFlags f{kMainWindowFlags, 0, 0};
  if (show_command == platform::SW_SHOWNOACTIVATE) f.flags |= kNoActivateFlag;
  if (is_manifest("NOMENU")) f.flags &= ~kMenuBarFlag;
  if (is_manifest("NOSECONDSTIMER")) f.flags &= ~kSecondsTimerFlag;
  if (is_manifest("TOOLWINDOW")) f.flags2 |= kToolWindowFlag2;
  if (is_manifest("FAX")) f.flags2 |= kFaxMenuFlag2;
  if (is_manifest("NOTITLEBAR")) f.flags2 |= kNoTitleBarFlag2;
  if (is_manifest("TOPMOST")) f.flags2 |= kTopmostFlag2;
  if (is_manifest("NOFILEMENU")) f.flags3 = kNoFileMenuFlag3;
  return f;
}

std::string CrashBoxText(uint32_t code, uintptr_t address, const std::string& kept_command_line) {
  // The default wording leads into the "Please call" sentence that follows it in the box.
  const char* explanation = "For advice";
  if (code == platform::kExceptionInPageError)
    explanation = "An \"In Page Error\" generally reflects malfunction of the hard-disk drive or network comms.";
  else if (code == 0xC06D007Eu)
    explanation = "Probable DLL Delay Load Error.";
  else if (code == platform::kExceptionAccessViolation)
    explanation =
        "An \"Access Violation\" refers to an attempt to reference an invalid virtual memory address.\r\n"
        "In theory this is impossible, but may reflect an obscure software bug in this version of zov.exe";
  char head[512];
  snprintf(head, sizeof head, "Address 0x%" PRIXPTR ", Exception Code 0x%X = %s\r\n%s\r\n\r\n", address, code,
           ExceptionName(code), explanation);
  // The command line is appended outside the fixed buffer, so its length can't truncate the
  // message.
  return std::string(head) + "Please call " + SupportContact() +
         " and try to describe the sequence of events just prior to the crash." + "\r\n\r\n" +
         kept_command_line + "\r\n\r\nThank you for help.";
}

void RunZov(int argc, char** argv, const std::vector<NamedPrimitive>& primitives) {
  SetInterpreterThread();
  SetEvaluationStackBase();
  platform::StartupInfo startup = platform::GetStartupInfo();
  int32_t x = 0, y = 0, width = 0, height = 0;
  // Position and size count only when the launcher marked them as given; otherwise they stay zero.
  if (startup.flags & platform::kStartUsePosition) {
    x = startup.x;
    y = startup.y;
  }
  if (startup.flags & platform::kStartUseSize) {
    width = startup.width;
    height = startup.height;
  }
  int32_t show = platform::SW_SHOWNORMAL;
  if (startup.flags & platform::kStartUseShowWindow) show = startup.show;
  if (argc < 2) {
    fprintf(stderr, "usage: zov SCRIPT [ARGUMENTS...]\n");
    platform::ExitProcess(1);
  }
  std::string folder = ProgramFolder();
  SetCompiling(true);
  MakeUnitValue();
  // Other processes find the message by its name; registering gives it its number here.
  platform::RegisterWindowMessage("NrvActionExit");
  const std::string& commandLine = platform::GetCommandLine();
  // Only the kept copy is shortened and rewritten for a document; SetRunContext also receives the
  // full command line.
  ScriptChoice choice = ChooseScript(argv[1], commandLine.substr(0, kKeptCommandLineLength));
  SetRunContext(folder.c_str(), commandLine.c_str(), choice.kept_command_line.c_str());
  ExprNode* root = CompileScript(choice.script.c_str());
  SetCompiling(false);
  const char* stress = getenv("ZOV_COLLECT_EVERY_ALLOCATION");
  // Only the exact value "1" turns this on, and it is set after compilation, so it is meant for
  // evaluation onwards.
  SetCollectOnEveryAllocation(stress && strcmp(stress, "1") == 0);

  // Has to follow CompileScript, because the flags depend on manifests the script declares.
  MainWindowFlags flags = MainWindowFlagsFor(show, IsManifest);
  mainWindow = CreateOWindow("Zov Execution", show, flags.flags, flags.flags2, flags.flags3, x, y, width, height,
                             nullptr);
  SetCurrentOutputWindow(mainWindow);
  // Bits outside the low four keep their value: 0x16 becomes 0x1F, then 0x19.
  mainWindow->justification = static_cast<uint16_t>((mainWindow->justification | kJustifySet) & ~kJustifyClear);
  RegisterGraphicValuePrinters();
  RegisterFieldValues();
  RegisterPdfValues();
  // Echo is on exactly when no screen is found. The sink is static because the output code is
  // given its address.
  static RunWindowSink sink(!platform::ScreenFromEnvironment());
  SetOutputSink(&sink);
  SetEndOutputCloser(CloseMainWindow);
  FlushOpenStreamsAtExit(OutputFile);

  BindNames(FindSymbol("StackDump", true), MakeLv(MakeStackDumpPrimitive()));
  for (const NamedPrimitive& primitive : primitives)
    BindNames(FindSymbol(primitive.first, true), MakeLv(MakePrimitive(primitive.second)));
  platform::GuardedFault fault;
  // Printing is inside the guard too, so a fault while showing the result is reported like one in
  // evaluation. Both outcomes then go through the same ending below.
  bool crashed = !platform::RunGuarded([root] { PrintValue(EvalNode(root)); }, &fault);
  if (crashed) ShowCrashBox(fault);

  DumpStack();
  mainWindow->finished = 1;
  EndOutput();
  ReleaseBurners();
  // A window that never showed anything, or one no screen shows, has nothing left to say.
  if ((mainWindow->flags & kWfHiddenUntilOutput) || sink.echoes()) CloseMainWindow();
  // Without the close request above, this wait lasts until the window is closed some other way,
  // which leaves the output readable after the script ends.
  WaitOWindowThread(mainWindow);
  platform::ExitProcess(crashed ? 1 : 0);
}
