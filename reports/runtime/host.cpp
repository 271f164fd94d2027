// The report window, its procedure and timer, and the report thread.
#include "reports/runtime/host.h"

#include <sys/epoll.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/failure.h"
#include "common/tdpserver.h"
#include "common/tdpsockets.h"
#include "platform/base/clock.h"
#include "platform/desktop/atoms.h"
#include "platform/exceptions/reportarithmetic.h"
#include "platform/gdi/system_colours.h"
#include "platform/gdi/window_surface.h"
#include "platform/processes/environment.h"
#include "platform/processes/thisprocess.h"
#include "platform/threads/thread.h"
#include "platform/window/controls.h"
#include "platform/window/event_loop.h"
#include "platform/window/focus.h"
#include "platform/window/keyboard.h"
#include "platform/window/message_box.h"
#include "platform/window/surface_backend.h"
#include "platform/window/window.h"
#include "reports/runtime/globalframe.h"
#include "reports/runtime/output.h"
#include "reports/runtime/viewer.h"
#include "reports/runtime/windowviewer.h"

namespace {

// Runs a report on two threads: the main thread owns the window and its message loop, a second one
// runs the report body. ReportWinMain picks stream or window mode and creates the window;
// WM_CREATE prepares parameters and keyboard queue, then posts the message that starts the body.
// Typed keys go from the window procedure into that queue. When the body returns, its thread sets
// reportEnded and posts a timer message, so TitleTick shows the completion and, in stream mode,
// closes output and window. Both threads share one HostState, with atomics for the end flag and
// the countdown and a mutex for the title parts.
constexpr char kWindowClass[] = "DWIN";
constexpr char kFieldClass[] = "QUILLANEDIT";
constexpr int32_t kDefaultWidth = 1024;
constexpr int32_t kDefaultHeight = 768;

constexpr uint64_t kTitleTimer = 109;
constexpr uint32_t kTitlePeriodMs = 1000;

// Private messages of the report window.
constexpr uint32_t kStartReportMessage = 1033;
constexpr uint32_t kListenMessage = 1034;
constexpr uint32_t kStopListeningMessage = 1035;

// Commands of the report window.
constexpr uint32_t kPrintCommand = 105;
constexpr uint32_t kExitCommand = 106;
constexpr uint32_t kSaveCommand = 108;
constexpr uint32_t kFindCommand = 110;

constexpr char kExitQuestion[] =
    "Closing the TARVO Action Server Process is a dangerous step! Are you really sure you want to do this?";
constexpr char kExitCaption[] = "QUILLAN Computer - WARNING WARNING WARNING!";

// Ctrl with a letter gives a command of the window.
struct Accelerator {
  // Compared with the wParam of WM_KEYDOWN, a virtual-key code; for a letter that is its capital,
  // whether or not Shift is held.
  uint32_t key;
  uint32_t command;
};
constexpr Accelerator kAccelerators[] = {{'F', kFindCommand}, {'S', kSaveCommand}, {'P', kPrintCommand}};

// Keys whose code goes into the keyboard queue.
struct KeyCode {
  uint32_t virtualKey;
  uint8_t code;
};
constexpr KeyCode kKeyCodes[] = {
    {platform::VK_LEFT, 31},   {platform::VK_RIGHT, 30},  {platform::VK_INSERT, 130}, {platform::VK_DELETE, 127},
    {platform::VK_F1, 147},    {platform::VK_F2, 156},    {platform::VK_F3, 159},     {platform::VK_F4, 151},
    {platform::VK_F5, 149},    {platform::VK_F6, 152},    {platform::VK_F7, 145},     {platform::VK_F8, 161},
    {platform::VK_F9, 154},    {platform::VK_F10, 157},   {platform::VK_F11, 153},    {platform::VK_F12, 160},
};

// body, window and keyboard are set before the report thread starts and stay unchanged afterwards,
// so that thread reads them without a lock.
struct HostState {
  platform::HWND window = 0;
  ProCon* keyboard = nullptr;
  void (*body)() = nullptr;
  std::shared_ptr<platform::Thread> reportThread;
  std::atomic<bool> reportEnded{false};
  // Title ticks left before the process ends, or -1 for no countdown.
  std::atomic<int32_t> countdown{-1};
  // The system edit procedure, which handles whatever ReportEditProc does not consume.
  platform::WindowProc editProc = nullptr;
  std::vector<platform::HWND> fields;  // window thread only
  std::unique_ptr<platform::WindowSurface> surface;
  // Stays -1 in stream mode; a negative value means there is no display connection to watch.
  int screenFd = -1;
  // The title's parts: written by the report thread, read by the timer.
  std::mutex titleLock;
  std::string name = "TARVO report ";
  platform::SystemTime started{};
  platform::SystemTime lastRunning{};
};

HostState& Host() {
  static HostState state;
  return state;
}

// Gives two digits for each part, so 9:5:7 becomes "09:05:07".
std::string TimeText(const platform::SystemTime& t) {
  std::string text;
  for (uint16_t part : {t.hour, t.minute, t.second}) {
    if (!text.empty()) text += ':';
    text += static_cast<char>('0' + part / 10 % 10);
    text += static_cast<char>('0' + part % 10);
  }
  return text;
}

// The command line after the program's name and the blanks that follow it. The name runs
// to the first blank outside double quotes.
std::string_view ParameterText(std::string_view line) {
  size_t at = 0;
  bool quoted = false;
  // Quotes toggle the state, so in "c:\my dir\r.exe" A_1 with the path quoted, the blank in "my
  // dir" does not end the name and the result is A_1.
  for (; at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t')); ++at) {
    if (line[at] == '"') quoted = !quoted;
  }
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  // The result is a view into the caller's line and must not outlive it; without parameters it is
  // empty.
  return line.substr(at);
}

// Runs on the window thread at each timer message, including the one the report thread posts when
// the body has ended.
void TitleTick(platform::HWND window) {
  HostState& host = Host();
  const char* suffix = " Running at ";
  // Once the body has ended, lastRunning is left alone, so the completed title shows the time of
  // the last running tick.
  if (!host.reportEnded) {
    std::lock_guard<std::mutex> hold(host.titleLock);
    host.lastRunning = platform::GetLocalTime();
  } else {
    suffix = " Completed at ";
    platform::KillTimer(window, kTitleTimer);
    if (StreamMode()) {
      CloseReportOutput();
      // Posted, not sent, so the final title below is set before the window is destroyed.
      platform::PostMessage(window, platform::WM_COMMAND, kExitCommand, 0);
    }
  }
  ReportViewer* viewer = CurrentReportViewer();
  int32_t pages = viewer ? viewer->PageCount() : 1;
  std::string title;
  {
    // The lock covers just the reading of the shared parts; the title is set after its release.
    std::lock_guard<std::mutex> hold(host.titleLock);
    title = host.name + TimeText(host.started) + "  " + suffix + TimeText(host.lastRunning);
  }
  title += ",   " + std::to_string(pages) + " pages.";
  platform::SetWindowText(window, title);
  int32_t left = host.countdown.load();
  // fetch_sub gives the value before the subtraction, so a countdown of 3 goes 3, 2, 1 and ends
  // the process on the third tick.
  if (left != -1 && host.countdown.fetch_sub(1) == 1) platform::ExitProcess(0);
}

void CreateTheWindow(platform::HWND window) {
  HostState& host = Host();
  // Stored first because creation is still under way: CreateWindowEx has not returned the handle
  // yet, and the calls below may ask for it through ReportWindowHandle.
  host.window = window;
  OutFont("Courier New", 8);
  SetParameterText(ParameterText(platform::GetCommandLine()));
  OutName("TARVO Report ");
  host.keyboard = CreateProCon();
  platform::SetTimer(window, kTitleTimer, kTitlePeriodMs);
  platform::RegisterWindowMessage("commdlg_FindReplace");
  platform::RegisterWindowMessage("NrvActionExit");
  // Posted so that the body starts from the message loop, after the surface is attached and the
  // window shown.
  platform::PostMessage(window, kStartReportMessage, 0, 0);
}

void StartReportThread() {
  Host().reportThread = platform::Thread::Start([] {
    // Lives until the lambda returns, so report arithmetic covers the body and the EndRun after
    // it.
    platform::ReportArithmetic arithmetic;
    Host().body();
    // What the report printed last without a line end is shown too.
    if (ReportViewer* viewer = CurrentReportViewer()) viewer->EndRun();
    // Set after EndRun, because TitleTick closes the stream output once it sees the flag, and
    // before the post below, so that the tick finds it set.
    Host().reportEnded = true;
    // The end is told at once rather than at the next second.
    platform::PostMessage(Host().window, platform::WM_TIMER, kTitleTimer, 0);
    return 0u;
  });
  if (!Host().reportThread) FatalError("cannot start the report thread because %s", LastErrorName());
}

// The window's picture: kept in memory, and shown on the X display when there is one.
void AttachSurface(platform::HWND window) {
  HostState& host = Host();
  platform::Rect place;
  platform::GetWindowRect(window, &place);
  host.surface = std::make_unique<platform::WindowSurface>(place.left, place.top, place.Width(), place.Height(),
                                                           platform::SystemColour(platform::kColorWindow));
  host.surface->SetTitle(platform::GetWindowText(window));
  platform::SetWindowBackend(window, std::make_shared<platform::SurfaceWindowBackend>(host.surface.get()));
  host.screenFd = host.surface->screen().ConnectionFd();
  if (host.screenFd >= 0) {
    // The callback merely posts a message; the display's events are then handled by ScreenEvents
    // in the window procedure, in turn with other messages.
    platform::WatchFd(host.screenFd, EPOLLIN,
                      [window](uint32_t) { platform::PostMessage(window, platform::kScreenEventsMessage, 0, 0); });
  }
}

void ScreenEvents(platform::HWND window) {
  platform::WindowSurface* surface = Host().surface.get();
  // There is no surface in stream mode.
  if (!surface) return;
  surface->screen().ProcessEvents(surface->surface(),
                                  [window](const platform::ScreenEvent& event) { platform::ForwardScreenEvent(window, event); });
}

// Reached from the exit command, which WM_CLOSE and the end of a stream report also post. An
// answer other than Yes leaves window and report running; otherwise WM_DESTROY follows and ends
// the message loop.
void ExitCommand(platform::HWND window) {
  // Nobody could answer the question of a hidden window or of a viewer's report.
  if (!Listening() && !StreamMode() &&
      platform::MessageBox(window, kExitQuestion, kExitCaption, platform::MB_YESNO | platform::MB_ICONWARNING) !=
          platform::IDYES) {
    return;
  }
  platform::DestroyWindow(window);
}

// Answers false for a key outside the table, which the window procedure then passes to the viewer;
// typed characters reach the queue through WM_CHAR instead.
bool KeyDown(uint32_t virtualKey) {
  for (const KeyCode& key : kKeyCodes) {
    if (key.virtualKey != virtualKey) continue;
    Produce(Host().keyboard, key.code);
    return true;
  }
  return false;
}

// Ctrl+F, Ctrl+S and Ctrl+P: the window's command instead of the key.
bool TranslateAccelerator(const platform::Message& message) {
  // The 0x8000 bit of GetKeyState is set while the key is down.
  if (message.message != platform::WM_KEYDOWN || !(platform::GetKeyState(platform::VK_CONTROL) & 0x8000)) return false;
  for (const Accelerator& accelerator : kAccelerators) {
    if (accelerator.key != message.wParam) continue;
    // The low word carries the command and the high word 1 marks an accelerator, so Ctrl+S sends
    // 108 + 65536 = 65644. ReportWindowProc compares the low word and hands commands other than
    // exit to the viewer.
    platform::SendMessage(Host().window, platform::WM_COMMAND, platform::MakeWParam(accelerator.command, 1), 0);
    // True makes the message loop skip TranslateMessage, so the key yields no control character
    // for the keyboard queue.
    return true;
  }
  return false;
}

// The viewer has the first say; result counts when WindowMessage answers true, otherwise the
// default procedure decides.
platform::LRESULT ToViewer(platform::HWND window, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  platform::LRESULT result = 0;
  ReportViewer* viewer = CurrentReportViewer();
  if (viewer && viewer->WindowMessage(window, message, wParam, lParam, &result)) return result;
  return platform::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

// Cases that return have consumed the message; those that break, such as an unlisted key or
// another command, go on to ToViewer.
platform::LRESULT ReportWindowProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) {
  switch (message) {
    case platform::WM_CREATE:
      CreateTheWindow(window);
      return 0;
    case kStartReportMessage:
      StartReportThread();
      return 0;
    case platform::WM_TIMER:
      if (wParam == kTitleTimer) TitleTick(window);
      return 0;
    case platform::WM_COMMAND:
      if (platform::LoWord(wParam) != kExitCommand) break;
      ExitCommand(window);
      return 0;
    case platform::WM_CLOSE:
      platform::PostMessage(window, platform::WM_COMMAND, kExitCommand, 0);
      return 0;
    case platform::kScreenEventsMessage:
      ScreenEvents(window);
      return 0;
    case platform::WM_DESTROY:
      // The fields go with the window, and the list is emptied so that it keeps no handle of a
      // destroyed field.
      for (platform::HWND field : Host().fields) platform::DestroyWindow(field);
      Host().fields.clear();
      // Watching stops here so that no further screen events are posted to a window that is going
      // away.
      if (Host().screenFd >= 0) platform::UnwatchFd(Host().screenFd);
      Host().screenFd = -1;
      // Makes GetMessage return 0, which ends the loop in ReportWinMain with result 0.
      platform::PostQuitMessage(0);
      return 0;
    case platform::WM_KEYDOWN:
      if (!KeyDown(static_cast<uint32_t>(wParam))) break;
      return 0;
    case platform::WM_CHAR:
      Produce(Host().keyboard, static_cast<uint8_t>(wParam & 0xFF));
      return 0;
    case kTdpListenMessage:
    case kTdpClientSocketMessage:
    case kTdpAcceptedSocketMessage:
      TdpSocketMessage(window, message, static_cast<int32_t>(wParam), static_cast<uint32_t>(lParam));
      return 0;
    case kListenMessage:
      TdpListen(window, static_cast<int32_t>(wParam));
      return 0;
    case kStopListeningMessage:
      TdpCloseSocket(TdpListeningSocket());
      return 0;
    default:
      break;
  }
  return ToViewer(window, message, wParam, lParam);
}

platform::LRESULT ReportEditProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
  HostState& host = Host();
  if (message == platform::WM_KEYDOWN &&
      (wParam == platform::VK_TAB || wParam == platform::VK_RETURN || wParam == platform::VK_DOWN)) {
    for (size_t i = 0; i < host.fields.size(); ++i) {
      if (host.fields[i] != window) continue;
      // The remainder wraps round: with three fields, index 2 leads to (2 + 1) % 3 = 0.
      platform::HWND next = host.fields[(i + 1) % host.fields.size()];
      platform::SetFocus(next);
      // The range 0 to -1 selects the whole text, so typing replaces it.
      platform::SendMessage(next, platform::EM_SETSEL, 0, -1);
      break;
    }
    return 0;
  }
  // TranslateMessage also turns Tab and Enter into characters; these are dropped here, as the key
  // press has already moved the focus.
  if (message == platform::WM_CHAR && (wParam == '\t' || wParam == '\n' || wParam == '\r')) return 0;
  return platform::CallWindowProc(host.editProc, window, message, wParam, lParam);
}

// The order of the calls is the order in which Tab walks the fields. The list has no lock, so this
// belongs on the window thread.
void AddReportField(platform::HWND field) { Host().fields.push_back(field); }

bool RegisterReportClasses() {
  platform::WindowClass edit;
  if (!platform::GetClassInfo(platform::kEditClass, &edit)) FatalError("Cannot GetClassInfo");
  // The original procedure must be saved before edit.proc is replaced, or ReportEditProc would
  // have nothing to pass its messages to.
  Host().editProc = edit.proc;
  edit.name = kFieldClass;
  edit.proc = ReportEditProc;
  return platform::RegisterClass(edit) && platform::RegisterClass({kWindowClass, ReportWindowProc, 0});
}

platform::HWND CreateReportWindow(int32_t show) {
  uint32_t style = platform::WS_OVERLAPPEDWINDOW | platform::WS_MAXIMIZE | platform::WS_VSCROLL | platform::WS_HSCROLL;
  // WM_CREATE is handled inside this call, so Host().window and the keyboard queue are ready when
  // it returns.
  platform::HWND window =
      platform::CreateWindowEx(0, kWindowClass, "TARVO", style, 0, 0, kDefaultWidth, kDefaultHeight, 0, 0, nullptr);
  if (!window) return 0;
  if (!StreamMode()) AttachSurface(window);
  platform::ShowWindow(window, show);
  return window;
}

int32_t ReportWinMain(int32_t show, void (*body)()) {
  Host().body = body;
  // The variable's presence decides, whatever its value. The mode is settled before the window is
  // made, because WM_CREATE already calls output routines and CreateReportWindow tests StreamMode.
  if (platform::GetEnvironmentVariable("ServerReporting")) {
    SetStreamMode(true);
    show = platform::SW_HIDE;
  } else {
    SetReportViewer(&TheWindowViewer());
  }
  if (!RegisterReportClasses() || !CreateReportWindow(show)) return 0;
  platform::Message message;
  int32_t got;
  // GetMessage gives 0 for the quit message and a negative value on failure; both end the loop.
  while ((got = platform::GetMessage(&message, 0, 0, 0)) > 0) {
    if (TranslateAccelerator(message)) continue;
    platform::TranslateMessage(message);
    platform::DispatchMessage(message);
  }
  // main hands this to ExitProcess, which also ends a report thread that is still running.
  return got == 0 ? static_cast<int32_t>(message.wParam) : 0;
}

platform::HWND ReportWindowHandle() { return Host().window; }

ProCon* KeyboardQueue() { return Host().keyboard; }

// An atomic store, so the report thread may set it while the window thread ticks.
void SetCountdown(int32_t seconds) { Host().countdown.store(seconds); }

void SetReportName(std::string_view name) {
  HostState& host = Host();
  {
    std::lock_guard<std::mutex> hold(host.titleLock);
    host.name = name;
    host.started = host.lastRunning = platform::GetLocalTime();
  }
  // Done after the lock is released: setting the text from the report thread can wait for the
  // window thread, which may itself be waiting for titleLock in TitleTick. The title shows the
  // bare name until the next tick.
  if (host.window) platform::SetWindowText(host.window, std::string(name));
}

std::string ReportName() {
  // Held until the returned copy is made, since SetReportName may replace the string from another
  // thread.
  std::lock_guard<std::mutex> hold(Host().titleLock);
  return Host().name;
}

void ListenForViewer(int32_t port) {
  // SendMessage returns after the window procedure has run TdpListen, so the attempt to listen is
  // over when the report goes on.
  platform::SendMessage(Host().window, kListenMessage, static_cast<platform::WPARAM>(port), 0);
}

void StopListeningForViewers() { platform::SendMessage(Host().window, kStopListeningMessage, 0, 0); }
