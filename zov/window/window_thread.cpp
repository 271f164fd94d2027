// The window thread and the window procedure of interpreter windows.
#include "zov/window/window_thread.h"

#include <sys/epoll.h>

#include <atomic>

#include "common/failure.h"
#include "common/tdpserver.h"
#include "platform/desktop/atoms.h"
#include "platform/window/event_loop.h"
#include "platform/processes/thisprocess.h"
#include "platform/window/cursor.h"
#include "platform/window/focus.h"
#include "platform/window/menus.h"
#include "platform/window/mouse.h"
#include "platform/window/surface_backend.h"
#include "platform/window/window.h"
#include "zov/window/caret.h"
#include "zov/window/child_controls.h"
#include "zov/window/class_icon.h"
#include "zov/window/display_list.h"
#include "zov/window/find_command.h"
#include "zov/window/hover.h"
#include "zov/window/input_queues.h"
#include "zov/window/keyboard.h"
#include "zov/window/mouse.h"
#include "zov/window/paint.h"
#include "zov/window/scrolling.h"
#include "zov/window/socket_messages.h"
#include "zov/window/test_kit.h"
#include "zov/window/tip_window.h"
#include "zov/window/tray_icon.h"
#include "zov/window/window_commands.h"
#include "zov/window/window_requests.h"
#include "zov/window/window_timers.h"
#include "zov/window/twids.h"
#include "zov/window/window_menus.h"
#include "zov/window/windows.h"

namespace {

constexpr char kClassName[] = "oWindow";
constexpr uint32_t kMsgAnswersZero = 1131;
// Messages from here on are registered by name; below it, from WM_USER, are the program's own.
constexpr uint32_t kFirstRegisteredMessage = 0xC000;
// Private messages of the window's state, their parameter a plain number.
constexpr uint32_t kMsgBackground = 32794;   // wParam the colour
constexpr uint32_t kMsgWaitCursor = 32823;   // wParam non-zero: on
constexpr uint32_t kMsgDiscForeground = 32824;  // wParam non-zero: discs start no AutoPlay, the window to the front
// What DestroyOWindow lets go of besides the window's own (SetDestroyOWindowRelease).
std::atomic<void (*)()> destroy_release{nullptr};
// The size a window takes when its width is 0.
constexpr int32_t kDefaultWidth = 800;
constexpr int32_t kDefaultHeight = 600;

// Null until WM_NCCREATE has stored the record in the window.
OWindow* RecordOf(platform::HWND hwnd) {
  return reinterpret_cast<OWindow*>(platform::GetWindowLongPtr(hwnd, platform::GWLP_USERDATA));
}

// Each event is forwarded as window messages first. A resize also updates the client size in the
// record, turned from pixels into the record's own units.
void ProcessScreenEvents(OWindow* w) {
  w->surface->screen().ProcessEvents(w->surface->surface(), [w](const platform::ScreenEvent& event) {
    platform::ForwardScreenEvent(w->hwnd, event);
    if (event.kind == platform::ScreenEvent::Kind::kResized) {
      w->client_width = PixelsToTwidsX(w, event.width);
      w->client_height = PixelsToTwidsY(w, event.height);
    }
  });
}

// The messages of the suite's own that every process registers by name.
struct RegisteredMessages {
  uint32_t find = platform::RegisterWindowMessage(platform::kFindMessageName);
  uint32_t action_exit = platform::RegisterWindowMessage("NrvActionExit");
  uint32_t cancel_autoplay = platform::RegisterWindowMessage("QueryCancelAutoPlay");
};

// The names are registered once, at the first call, and the numbers are kept for the life of the
// process.
const RegisteredMessages& Registered() {
  static const RegisteredMessages messages;
  return messages;
}

bool RegisteredMessage(OWindow* w, uint32_t message, platform::LRESULT* result) {
  *result = 0;
  const RegisteredMessages& registered = Registered();
  if (message == registered.find) {
    FindMessage(w);
  } else if (message == registered.action_exit) {
    // Without the flag the message still counts as handled and is answered with 0, so no later
    // handler sees it.
    if (!(w->flags & kWfActionExit)) return true;
    // ExitProcess ends the process without a WM_DESTROY for this window, so what DestroyOWindow
    // releases has to be let go here.
    DestroyOWindow(w);
    platform::ExitProcess(0);
  } else if (message == registered.cancel_autoplay) {
    *result = (w->flags2 & kWf2AutoPlayCancelled) != 0;
  } else {
    return false;
  }
  return true;
}

// On, the wait cursor shows over the window. Off, the cursor before it comes back and, with
// no mouse input waiting, hover and cursor are worked out afresh where the pointer is.
void WaitCursor(OWindow* w, bool on) {
  if (on) {
    w->flags2 |= kWf2WaitCursor;
    // The cursor that was showing is kept in the record for the call that turns the wait cursor
    // off.
    w->saved_cursor = platform::SetCursor(platform::LoadCursor(platform::IDC_WAIT));
    return;
  }
  w->flags2 &= ~kWf2WaitCursor;
  platform::SetCursor(w->saved_cursor ? w->saved_cursor : platform::LoadCursor(platform::IDC_ARROW));
  platform::Message pending;
  // Only looks, without removing anything. Waiting mouse input will bring hover and cursor up to
  // date when it is dispatched.
  if (platform::PeekMessage(&pending, w->hwnd, platform::WM_MOUSEFIRST, platform::WM_MOUSELAST, platform::PM_NOREMOVE))
    return;
  // The last place is forgotten before the move is sent, because the pointer may not have moved
  // since, and the position must count as new.
  w->last_mouse = {-1, -1};
  platform::Point p;
  if (!platform::GetCursorPos(&p) || !platform::ScreenToClient(w->hwnd, &p)) return;
  platform::SendMessage(w->hwnd, platform::WM_MOUSEMOVE, 0,
                        platform::MakeLParam(static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)));
}

// While a disc is burnt, inserted discs start no AutoPlay, and a shown window comes to the
// front with the focus.
void DiscForeground(OWindow* w, bool on) {
  if (!on) {
    w->flags2 &= ~kWf2AutoPlayCancelled;
    return;
  }
  w->flags2 |= kWf2AutoPlayCancelled;
  // A hidden window takes on the AutoPlay answer but is not brought up.
  if (!platform::IsWindowVisible(w->hwnd)) return;
  if (!(w->flags3 & kWf3NeverShown)) platform::ShowWindow(w->hwnd, platform::SW_SHOWNORMAL);
  platform::SetForegroundWindow(w->hwnd);
  platform::SetFocus(w->hwnd);
}

// The system menu's Print becomes the command; minimising, restoring and maximising are
// reported when the script asked for it, and then take place. True when handled.
bool SystemCommand(OWindow* w, platform::WPARAM wParam) {
  // The system uses the low four bits of a system command itself, so they are masked off: 0xF032,
  // from a double click on the title bar, becomes 0xF030, SC_MAXIMIZE. The program's own print
  // command is compared unmasked.
  uint32_t command = static_cast<uint32_t>(wParam) & 0xFFF0;
  if (static_cast<uint32_t>(wParam) == kCommandPrint) {
    platform::PostMessage(w->hwnd, platform::WM_COMMAND, kCommandPrint, 0);
    return true;
  }
  // False in all the remaining cases, so the default handling carries out the change after it has
  // been queued for the script.
  if (!(w->flags2 & kWf2SizeChangesReported)) return false;
  if (command == platform::SC_MINIMIZE) QueueCommand(w, {-3});
  else if (command == platform::SC_RESTORE) QueueCommand(w, {-5});
  else if (command == platform::SC_MAXIMIZE) QueueCommand(w, {-6});
  return false;
}

// The switch takes the messages with fixed numbers. The rest are offered to one handler group
// after another until one claims the message, and what nobody claims goes to the default
// procedure. A case that ends in break has done its part but wants the default handling as well;
// one that returns has finished the message.
platform::LRESULT OWindowProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                              platform::LPARAM lParam) {
  if (message == platform::WM_NCCREATE) {
    auto* create = reinterpret_cast<platform::CreateStruct*>(lParam);
    // CreateWindowEx was given the record as its creation parameter. Storing it here, in the first
    // message that carries it, makes it available to WM_CREATE and everything after.
    platform::SetWindowLongPtr(hwnd, platform::GWLP_USERDATA, reinterpret_cast<int64_t>(create->createParams));
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
  }
  OWindow* w = RecordOf(hwnd);
  // Messages can arrive before WM_NCCREATE, when there is no record to work on.
  if (!w) return platform::DefWindowProc(hwnd, message, wParam, lParam);
  if (message >= platform::WM_USER && message < kFirstRegisteredMessage)
    NoteHandledMessage(hwnd, message, wParam, lParam);
  switch (message) {
    case platform::WM_CREATE:
      CreateWindowMenus(w, hwnd);
      break;
    case platform::WM_PAINT: {
      if (w->flags & kWfClosing) break;
      RemovePendingOutlines(w);
      // BeginPaint and EndPaint run for a hidden window too, since they mark the area as painted;
      // otherwise WM_PAINT would keep coming back.
      platform::PaintInfo paint = platform::BeginPaint(hwnd);
      // Showing a window paints it whole, so a hidden one draws nothing until then.
      if (platform::IsWindowVisible(hwnd)) PaintWindow(w, paint.area, paint.erase);
      platform::EndPaint(hwnd);
      w->painted_once = 1;
      return 0;
    }
    case platform::WM_SIZE:
      // The low word of the parameter is the new client width and the high word the height, in
      // pixels.
      WindowResized(w, static_cast<int32_t>(platform::LoWord(static_cast<uint64_t>(lParam))),
                    static_cast<int32_t>(platform::HiWord(static_cast<uint64_t>(lParam))));
      return 0;
    case platform::WM_COMMAND:
      WindowCommand(w, wParam, lParam);
      return 0;
    case platform::WM_TIMER:
      WindowTimer(w, wParam);
      return 0;
    case platform::WM_CLOSE:
      // Closing destroys nothing here: the window is hidden, or the exit command is posted and
      // takes its turn behind messages already queued.
      if (w->flags2 & kWf2CloseHides) platform::ShowWindow(hwnd, platform::SW_HIDE);
      else platform::PostMessage(hwnd, platform::WM_COMMAND, kCommandExit, 0);
      return 0;
    case platform::WM_SYSCOMMAND:
      if (SystemCommand(w, wParam)) return 0;
      break;
    case platform::WM_NCACTIVATE:
      // Queued only when the title bar turns active and a command has been set; the default
      // handling still draws the change.
      if (wParam && w->activate_command) QueueCommand(w, {w->activate_command});
      break;
    case platform::WM_DESTROY:
      // The record itself outlives this message, because the thread still reads it after the loop;
      // UnlinkOWindow frees it later.
      DestroyOWindow(w);
      DropWindowRequests(w);
      ForgetHandledMessages(hwnd);
      w->flags |= kWfDestroyed;
      // Makes GetMessage return 0, which ends the loop in WindowThread.
      platform::PostQuitMessage(0);
      return 0;
    case platform::kScreenEventsMessage:
      ProcessScreenEvents(w);
      return 0;
    case kListenRequestMessage:
    case kTdpListenMessage:
    case kTdpClientSocketMessage:
    case kTdpAcceptedSocketMessage:
    case kTdpShutdownSendMessage:
    case kTdpWithdrawSocketMessage:
      SocketWindowMessage(w, message, wParam, lParam);
      return 0;
    case kMsgRemoveItems:
      if (wParam != kRemoveById) break;
      RemoveItemsById(w, static_cast<int32_t>(lParam));
      return 0;
    case kMsgAnswersZero:
      return 0;
    case kMsgBackground:
      w->background = static_cast<platform::Colour>(wParam);
      break;
    case kMsgWaitCursor:
      WaitCursor(w, wParam != 0);
      return 0;
    case kMsgDiscForeground:
      DiscForeground(w, wParam != 0);
      return 0;
    default: {
      platform::LRESULT result;
      // Asked first, so that a channel message that brought no request is dropped here and does
      // not reach the handlers below.
      if (ChannelMessage(w, message, wParam, lParam, &result)) return result;
      if (RegisteredMessage(w, message, &result)) return result;
      if (TrayMessage(w, message, wParam, lParam)) return 0;
      if (TimerMessage(w, message, wParam, lParam, &result)) return result;
      if (ScrollMessage(w, message, wParam, lParam)) return 0;
      if (ControlMessage(w, message, wParam, lParam, &result)) return result;
      if (MouseMessage(w, message, wParam, lParam)) return 0;
      if (KeyMessage(w, message, wParam, lParam)) return 0;
      if (CaretMessage(w, message, wParam, lParam)) return 0;
      break;
    }
  }
  return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

// A child window wins over a popup when both flags are set. The scroll bars, border and extended
// styles are then added to whichever base was chosen.
uint32_t StylesOf(const OWindow* w, uint32_t& ex_style) {
  uint32_t style;
  ex_style = 0;
  if (w->flags2 & kWf2ChildWindow) style = platform::WS_CHILD;
  else if (w->flags2 & kWf2Popup) style = platform::WS_POPUP;
  else style = platform::WS_OVERLAPPEDWINDOW | platform::WS_CLIPCHILDREN | platform::WS_CLIPSIBLINGS;
  if (w->flags & kWfVerticalScrollBar) style |= platform::WS_VSCROLL;
  if (w->flags & kWfHorizontalScrollBar) style |= platform::WS_HSCROLL;
  if (w->flags2 & kWf2SizingBorder) style |= platform::WS_THICKFRAME;
  if (w->flags2 & kWf2TopmostTool) ex_style |= platform::WS_EX_TOPMOST | platform::WS_EX_TOOLWINDOW;
  if (w->flags & kWfToolWindow) ex_style |= platform::WS_EX_TOOLWINDOW;
  if (w->flags2 & kWf2Topmost) ex_style |= platform::WS_EX_TOPMOST;
  return style;
}

// The life of a window on its own thread: surface, window, backend, first showing and timers, then
// the signal that it is ready, then the message loop until WM_QUIT. The order matters because
// CreateOWindow blocks until the signal and hands the record to its caller right after it.
uint32_t WindowThread(OWindow* w) {
  int32_t x = TwidsToPixelsX(w, w->x), y = TwidsToPixelsY(w, w->y);
  int32_t width = w->width ? TwidsToPixelsX(w, w->width) : kDefaultWidth;
  // Follows the width, not the height: with a width of 0 both defaults apply, and a height given
  // along with it is not used.
  int32_t height = w->width ? TwidsToPixelsY(w, w->height) : kDefaultHeight;
  w->surface = std::make_unique<platform::WindowSurface>(x, y, width, height, w->background);
  w->surface->SetTitle(w->title);
  ShowOWindowClassIcon(w);
  uint32_t ex_style = 0;
  uint32_t style = StylesOf(w, ex_style);
  // The record may have a parent without being a child window; then the system is told of no
  // parent.
  platform::HWND parent = w->parent && (w->flags2 & kWf2ChildWindow) ? w->parent->hwnd : 0;
  // WM_NCCREATE and WM_CREATE are handled inside this call, while the record's handle is not yet
  // filled in.
  w->hwnd = platform::CreateWindowEx(ex_style, kClassName, w->title, style, x, y, width, height, parent, 0, w);
  if (!w->hwnd) FatalError("cannot create the window because %s", LastErrorName());
  platform::SetWindowBackend(w->hwnd, std::make_shared<platform::SurfaceWindowBackend>(w->surface.get()));
  // Items added during WM_CREATE did not redraw the bar, as the record had no handle then, so it
  // is drawn once here.
  platform::DrawMenuBar(w->hwnd);
  int fd = w->surface->screen().ConnectionFd();
  platform::HWND hwnd = w->hwnd;
  if (fd >= 0) {
    // The callback only posts a message, so screen events are processed by the window procedure in
    // turn with the others. It captures the handle rather than the record, which may be freed.
    platform::WatchFd(fd, EPOLLIN, [hwnd](uint32_t) { platform::PostMessage(hwnd, platform::kScreenEventsMessage, 0, 0); });
  }
  w->flags2 |= kWf2Created;
  ReleaseDisplayLock(w);

  if (!(w->flags3 & kWf3NeverShown)) {
    // A window that waits for output stays hidden whatever its show command says.
    int32_t command = (w->flags & kWfHiddenUntilOutput) ? platform::SW_HIDE : w->show_command;
    platform::ShowWindow(w->hwnd, command == platform::SW_SHOWNORMAL ? platform::SW_SHOW : command);
  }
  if (!(w->flags & kWfHiddenUntilOutput)) platform::SetCursor(platform::LoadCursor(platform::IDC_ARROW));
  StartTrayIcon(w);
  platform::InvalidateRect(w->hwnd, nullptr, !(w->flags2 & kWf2NoErase));
  StartWindowTimers(w);
  // Lets CreateOWindow go on. Everything its caller relies on, the handle above all, must be in
  // place before this line.
  w->ready.Release();

  platform::Message message;
  // Ends on WM_QUIT, for which GetMessage returns 0, and on an error, for which it returns a
  // negative number.
  while (platform::GetMessage(&message, 0, 0, 0) > 0) {
    // A message taken while the window is suspended is not dispatched, and since it has left the
    // queue it does not come again.
    if (w->suspended) continue;
    platform::TranslateMessage(message);
    platform::DispatchMessage(message);
  }
  // Stops the watching before the thread ends, so that no more events are posted for a window that
  // has gone.
  if (fd >= 0) platform::UnwatchFd(fd);
  // Only a window without the child flag may end the whole process this way; otherwise the thread
  // marks itself ended and returns.
  if (!(w->flags & kWfChild) && (w->flags & kWfExitProcess)) platform::ExitProcess(0);
  w->thread_ended = 1;
  return 0;
}

}  // namespace

OWindow* CreateOWindow(const std::string& title, int32_t show_command, uint32_t flags, uint32_t flags2,
                       uint32_t flags3, int32_t x, int32_t y, int32_t width, int32_t height, OWindow* parent) {
  // The record is held by plain pointer from here on, by the window list, the thread and the
  // caller, until UnlinkOWindow deletes it.
  OWindow* w = NewOWindowRecord().release();
  w->title = title;
  w->show_command = show_command;
  w->flags = flags;
  if (show_command == 0) w->flags |= kWfHiddenUntilOutput;
  w->flags2 = flags2;
  w->flags3 = flags3;
  w->parent = parent;
  if (parent && (flags & kWfChild)) {
    // A child's position is given within the parent's whole content, so the scrolled part is taken
    // off: at 3000, with the parent scrolled by what converts to 1000, it is placed at 2000.
    x -= PixelsToTwidsX(parent, parent->scroll_x);
    y -= PixelsToTwidsY(parent, parent->scroll_y);
  }
  w->x = x;
  w->y = y;
  w->width = width;
  w->height = height;
  // A second registration fails and changes nothing.
  platform::RegisterClass({kClassName, OWindowProc, platform::CS_DBLCLKS});
  AddWindowControlCommands();
  InstallSocketEventSink();
  // The record is filled in and linked before its thread starts, so the thread never sees it half
  // set.
  LinkOWindow(w);
  w->thread = platform::Thread::Start([w] { return WindowThread(w); });
  if (!w->thread) FatalError("cannot create MsgLoop thread because %s", LastErrorName());
  platform::WaitFor(w->ready, platform::kInfinite);
  // Signalled once more after the wait, so that someone else waiting for the window to be ready
  // gets through as well.
  w->ready.Release();
  return w;
}

// Must not be called on the window's own thread, which would then wait for its own end.
void CloseOWindow(OWindow* w) {
  platform::PostMessage(w->hwnd, platform::WM_COMMAND, kCommandDestroy, 0);
  WaitOWindowThread(w);
}

void WaitOWindowThread(OWindow* w) {
  if (w->thread) platform::WaitFor(*w->thread, platform::kInfinite);
}

// Reached from WM_DESTROY and from the exit message. It lets go of what the window holds outside
// its record; the record and the window handle are not touched.
void DestroyOWindow(OWindow* w) {
  DeleteTrayIcon(w);
  DestroyPopupMenus(w);
  CloseChangeNotifications(w);
  DestroyTip(w);
  // Loaded once into a local, so the pointer that was tested is the one called, even if another
  // thread changes it in between.
  if (void (*release)() = destroy_release.load()) release();
}

void SetDestroyOWindowRelease(void (*release)()) { destroy_release.store(release); }

// The window thread must have ended, as it writes to the record to the last. The record leaves the
// window list and the mouse handling before it is deleted, and the pointer is invalid afterwards.
void UnlinkOWindow(OWindow* w) {
  UnlinkFromWindowList(w);
  ForgetMouseWindow(w);
  delete w;
}

OWindow* OpenMainWindow(uint32_t flags, uint32_t flags2, uint32_t flags3) {
  // Show command 0 makes the window hidden until there is output, and the width of 0 gives it the
  // default size.
  OWindow* w = CreateOWindow("Zov Execution", 0, flags, flags2, flags3, 0, 0, 0, 0, nullptr);
  SetCurrentOutputWindow(w);
  return w;
}

void FinishMainWindow(OWindow* w) {
  w->finished = 1;
  // A window still waiting for output has nothing to show, so it is asked to close. One that was
  // shown stays until it is closed, and the wait below lasts that long.
  if (w->flags & kWfHiddenUntilOutput) platform::PostMessage(w->hwnd, platform::WM_CLOSE, 0, 0);
  WaitOWindowThread(w);
}
