// Commands and resizes turned into reports on the command queue, and the commands the
// window carries out itself: find, save as CSV, print, exit, destroy, display toggle, fax,
// debugging data, PDF printing and the spreadsheet export.
#include "zov/window/window_commands.h"

#include <cstdio>

#include "common/failure.h"
#include "common/tdp.h"
#include "platform/processes/thisprocess.h"
#include "platform/sockets/socket.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/output.h"
#include "zov/window/fax_document.h"
#include "zov/window/find_command.h"
#include "zov/window/input_queues.h"
#include "zov/window/twids.h"
#include "zov/window/win32_numbers.h"
#include "zov/window/window_export.h"
#include "zov/window/window_printing.h"
#include "zov/window/window_thread.h"

namespace {

// What the command queue gets when the user asks a child window, or a script that takes
// exit requests itself, to close.
constexpr int32_t kExitRequest = -1;

void PostCommand(OWindow* w, int32_t id) { platform::PostMessage(w->hwnd, platform::WM_COMMAND, static_cast<uint32_t>(id), 0); }

void OpenFind(OWindow* w, int32_t) {
  BusyWindow busy(w);
  OpenFindDialog(w);
}

void SaveAsCsv(OWindow* w, int32_t) { ExportCommand(w, false); }

void ConvertToExcel(OWindow* w, int32_t) { ExportCommand(w, true); }

void Print(OWindow* w, int32_t parameter) {
  BusyWindow busy(w);
  PrintWindowPages(w, parameter, w->printer_name);
}

void PrintToPdf(OWindow* w, int32_t parameter) {
  BusyWindow busy(w);
  PrintWindowPages(w, parameter, PdfPrinterName());
}

// The user confirmed leaving a script that still runs: its connection to the server ends
// both ways; a run that reports to a viewer is told by 104 and ends itself.
void LeaveRunningScript(OWindow* w) {
  w->flags |= kWfClosing;
  if (int32_t socket = TdpClientSocket()) platform::ShutdownSocket(socket, platform::ShutdownHow::kBoth);
  if (ReportsToServer()) {
    QueueCommand(w, {kCommandExit});
    return;
  }
  DestroyOWindow(w);
  platform::ExitProcess(0);
}

void Exit(OWindow* w, int32_t) {
  if (w->flags & kWfClosing) return;
  if (w->flags & kWfChild) {
    QueueCommand(w, {kExitRequest});
    if (w->flags3 & kWf3ChildStaysOpen) return;
    w->flags |= kWfClosing;
    PostCommand(w, kCommandDestroy);
    return;
  }
  if (w->finished) {
    w->flags |= kWfClosing;
    PostCommand(w, kCommandDestroy);
    return;
  }
  if (w->flags2 & kWf2ExitReportsOnly) {
    QueueCommand(w, {kExitRequest});
    return;
  }
  int32_t answer = platform::MessageBox(w->hwnd, "Are you sure you want to exit?", "The execution thread has not finished.",
                                        platform::MB_YESNO | platform::MB_SYSTEMMODAL);
  if (answer == platform::IDYES) LeaveRunningScript(w);
}

void Destroy(OWindow* w, int32_t) {
  if (!platform::DestroyWindow(w->hwnd)) ExecError("DestroyWindow failed: %s", LastErrorName());
  w->flags |= kWfDestroyed;
}

void ToggleDisplay(OWindow* w, int32_t) {
  w->show_command = w->show_command != platform::SW_HIDE ? platform::SW_HIDE : platform::SW_SHOW;
  if (!(w->flags3 & kWf3NeverShown)) platform::ShowWindow(w->hwnd, w->show_command);
}

// Every page as a fax page file; 110 then reports that they are written.
void FaxPagesReported(OWindow* w, int32_t) {
  BusyWindow busy(w);
  WriteFaxPages(w, 1, WindowPageCount(w), true);
}

void FaxPages(OWindow* w, int32_t) {
  BusyWindow busy(w);
  WriteFaxPages(w, 1, WindowPageCount(w), false);
}

void FaxDocument(OWindow* w, int32_t) {
  BusyWindow busy(w);
  FaxDocumentCommand(w);
}

// With a parameter: where the script is; without: the run ends here.
void DebuggingData(OWindow* w, int32_t parameter) {
  if (parameter == 0) {
    DestroyOWindow(w);
    platform::ExitProcess(0);
  }
  char text[1100];
  std::snprintf(text, sizeof text, "Statement line %d in %s", StatementLine, StatementFile);
  platform::MessageBox(w->hwnd, text, "Zov Task Manager - Debugging data", platform::MB_OK);
}

struct OwnCommand {
  int32_t id;
  void (*run)(OWindow* w, int32_t parameter);
};

// The commands the window carries out itself: they never reach the script.
constexpr OwnCommand kOwnCommands[] = {
    {kCommandFind, OpenFind},   {102, SaveAsCsv},  {103, Print},
    {kCommandExit, Exit},       {kCommandDestroy, Destroy}, {kCommandToggleDisplay, ToggleDisplay},
    {110, FaxPagesReported},    {113, FaxPages},   {115, FaxDocument},
    {116, DebuggingData},       {117, PrintToPdf}, {118, ConvertToExcel},
};

}  // namespace

OWindow* EventWindow(OWindow* w) { return (w->flags2 & kWf2EventsToParent) && w->parent ? w->parent : w; }

void WindowCommand(OWindow* w, platform::WPARAM wParam, platform::LPARAM lParam) {
  // Ids are the script's own 32-bit numbers (timer ids, notification ids, click reports).
  int32_t id = static_cast<int32_t>(static_cast<uint32_t>(wParam));
  int32_t parameter = static_cast<int32_t>(static_cast<uint64_t>(lParam));
  for (const OwnCommand& command : kOwnCommands) {
    if (command.id != id) continue;
    command.run(w, parameter);
    return;
  }
  if (id == kCommandQueueParameter) {
    QueueCommand(w, {parameter});
  } else if (id == kCommandWithParameter) {
    QueueCommand(w, {kCommandWithParameter, parameter});
  } else if (w->flags2 & kWf2CommandsWithParameter) {
    QueueCommand(w, {id, parameter});
  } else {
    QueueCommand(w, {id});
  }
}

void WindowResized(OWindow* w, int32_t width, int32_t height) {
  w->input_semaphore.Release();
  w->client_width = PixelsToTwidsX(w, width);
  w->client_height = PixelsToTwidsY(w, height);
  OWindow* reported = EventWindow(w);
  if (w->size_command) QueueCommand(reported, {w->size_command, w->client_width, w->client_height});
  if (w->child_size_command) QueueCommand(reported, {w->child_size_command, w->client_width, w->client_height});
}

int32_t WindowPageCount(const OWindow* w) {
  return w->page_height ? AddInt32(w->extent_bottom / w->page_height, 1) : 1;
}
