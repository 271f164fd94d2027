// Windows, their classes and procedures, and the message calls: post, send, get, peek,
// dispatch, timers, invalidation and paint. A window belongs to the thread that created
// it; its messages run on that thread. Windows of other processes of the desktop are
// reached through their handles as well.
#pragma once
#include "platform/window/messages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ScrollInfo;
class WindowSurface;

struct WindowClass {
  std::string name;  // case-insensitive
  WindowProc proc = nullptr;
  uint32_t style = 0;
};

// What a drawing backend hooks into a window: told of the window's life and shape. It is
// attached when the window is made (through the factory) or later with SetWindowBackend.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void Resized(HWND, int32_t /*width*/, int32_t /*height*/) {}
  // A top-level window moved to a point of the screen.
  virtual void Moved(HWND, int32_t /*x*/, int32_t /*y*/) {}
  virtual void Shown(HWND, bool /*visible*/) {}
  virtual void Invalidated(HWND) {}
  virtual void Destroyed(HWND) {}
  // The client area's picture moved by (dx, dy) pixels.
  virtual void Scrolled(HWND, int32_t /*dx*/, int32_t /*dy*/) {}
  // The cursor the window shows while the pointer is over it (a cursor of cursor.h).
  virtual void CursorChanged(HWND, uint32_t /*cursor*/) {}
  // A scroll bar was shown, hidden or moved (bar SB_HORZ or SB_VERT).
  virtual void ScrollBarChanged(HWND, int32_t /*bar*/, const ScrollInfo& /*info*/) {}
  // The caret the window shows moved, showed or went: its client rectangle, empty for none.
  virtual void CaretChanged(HWND, const Rect& /*shown*/) {}
  // The window shows only the ellipse that fills the rectangle (window pixels); an empty
  // rectangle: the whole window (window_region.h).
  virtual void RegionChanged(HWND, const Rect& /*ellipse*/) {}
  // The picture the window shows, for drawing outside of paint; null when there is none.
  virtual WindowSurface* Surface() { return nullptr; }
  // The window's menu bar changed, came or went (menus.h).
  virtual void MenuBarChanged(HWND) {}
  // On the window's thread: its screen has events waiting (kScreenEventsMessage arrived).
  virtual void ScreenEventsArrived(HWND) {}
};
// Posted to a window when its screen's connection has something for it; DefWindowProc hands
// it to the window's backend.
constexpr uint32_t kScreenEventsMessage = WM_APP + 0x3F00;
using WindowBackendFactory = std::function<std::shared_ptr<WindowBackend>(HWND)>;
void SetWindowBackendFactory(WindowBackendFactory factory);
bool HasWindowBackendFactory();
void SetWindowBackend(HWND hwnd, std::shared_ptr<WindowBackend> backend);
std::shared_ptr<WindowBackend> GetWindowBackend(HWND hwnd);

// Classes belong to the process, which starts with the system classes of the standard
// controls (controls.h). Fails with 1410 when the name is taken, 87 without a name or
// procedure.
bool RegisterClass(const WindowClass& windowClass);
// A registered class by name (case-insensitive); false with last error 1411 when there is
// none. A copy registered under another name with a procedure that passes on to the
// original's makes a class of its own.
bool GetClassInfo(const std::string& name, WindowClass* windowClass);

// Makes a window on the calling thread: WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE are
// sent, then WM_SHOWWINDOW when the style holds WS_VISIBLE. 0 on failure (1407 for an
// unknown class, 1400 for a bad parent, or the refusal of WM_NCCREATE / WM_CREATE).
HWND CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& title, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, int64_t menuOrId,
                    void* createParams);
// A child without a picture of its own (a control) is drawn into its parent's: it is
// painted again after every paint of its parent that meets it, and its parent repaints
// where it was when it is hidden, moved or destroyed.
// Only the owning thread may destroy a window (last error 5 otherwise). WM_DESTROY goes to
// the window, then its children are destroyed, then WM_NCDESTROY.
bool DestroyWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WindowProc proc, HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

// To a window of any process (kHwndBroadcast: every top-level window of the desktop); hwnd 0
// posts to the calling thread. Messages whose parameters are pointers cannot be posted
// (last error 1159), nor sent to another process.
bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
bool PostThreadMessage(uint32_t thread, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int32_t exitCode);
// On the window's own thread a direct call; otherwise blocks until the window's thread has
// handled it, while handling messages sent to the calling thread. 0 when the window is gone.
LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// SendMessage with a time limit: false (last error 1460) when the window had not answered
// within `timeoutMs`; the answer it gives later is dropped.
bool SendMessageTimeout(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t timeoutMs,
                        LRESULT* result);
// Sends to every top-level window of the other processes of the desktop, one after another;
// a window that has not answered within `timeoutMs` (a hung one) is passed over. The number
// of windows that answered.
int32_t BroadcastSystemMessage(uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t timeoutMs = 5000);
// 1 for a message, 0 for WM_QUIT, -1 for a bad filter window.
int32_t GetMessage(Message* message, HWND hwnd, uint32_t first, uint32_t last);
bool PeekMessage(Message* message, HWND hwnd, uint32_t first, uint32_t last, uint32_t remove);
LRESULT DispatchMessage(const Message& message);
// Posts WM_CHAR for a WM_KEYDOWN that carries a character.
bool TranslateMessage(const Message& message);
// Blocks until a message arrives that the last Get/Peek did not see, or a timer is due.
void WaitMessage();

// Queues a message as input of the window's thread (keys: keyboard.h, mouse: mouse.h).
bool InjectMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

// Timers of the window's thread: WM_TIMER with wParam = id. hwnd 0 gives a new id for a
// thread timer.
uint64_t SetTimer(HWND hwnd, uint64_t id, uint32_t intervalMs);
bool KillTimer(HWND hwnd, uint64_t id);
bool FireTimer(HWND hwnd, uint64_t id);

bool InvalidateRect(HWND hwnd, const Rect* area, bool erase);
bool ValidateRect(HWND hwnd, const Rect* area);
// The area waiting for paint, if any.
std::optional<Rect> GetUpdateRect(HWND hwnd);
struct PaintInfo {
  Rect area;
  bool erase = false;
};
// Takes the area waiting for paint (the whole client area when none waits).
PaintInfo BeginPaint(HWND hwnd);
void EndPaint(HWND hwnd);

// Makes the window's top-level window the active one of the desktop: the window that was
// active is posted WM_NCACTIVATE 0, the new one WM_NCACTIVATE 1 (nothing when it already
// was). Showing a top-level window with a command that activates it, and a button pressed on
// a window (PostMouseInput), activate it this way.
bool SetForegroundWindow(HWND hwnd);

bool IsWindow(HWND hwnd);
bool IsWindowVisible(HWND hwnd);
bool IsWindowEnabled(HWND hwnd);
bool EnableWindow(HWND hwnd, bool enable);
bool ShowWindow(HWND hwnd, int32_t command);
bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool GetWindowRect(HWND hwnd, Rect* rect);
bool GetClientRect(HWND hwnd, Rect* rect);
bool SetWindowText(HWND hwnd, const std::string& text);
std::string GetWindowText(HWND hwnd);
std::string GetClassName(HWND hwnd);
HWND GetParent(HWND hwnd);
HWND GetDlgItem(HWND parent, int64_t id);
int64_t GetWindowLongPtr(HWND hwnd, int32_t index);
int64_t SetWindowLongPtr(HWND hwnd, int32_t index, int64_t value);
// The window's thread; `pid` receives its process.
uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* pid);

// Top-level windows whose class and title match (either may be null, case-insensitive),
// of any process, in creation order.
HWND FindWindow(const char* className, const char* title);
std::vector<HWND> EnumWindows();
std::vector<HWND> EnumChildWindows(HWND parent);
// Windows of the calling process, top-level and children.
std::vector<HWND> ProcessWindows();

}  // namespace platform
