// Windows of this process: classes, records, procedures, and the message calls. The window
// records live in one map under one mutex; a window procedure never runs under it.
#include "platform/window/window.h"

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/window/control_support.h"
#include "platform/window/keyboard.h"
#include "platform/window/menus.h"
#include "platform/window/popup_menu.h"
#include "platform/window/message_hooks.h"
#include "platform/window/message_queue.h"
#include "platform/window/mouse.h"
#include "platform/window/process_link.h"
#include "platform/window/window_delivery.h"
#include "platform/window/window_record.h"
#include "platform/window/window_table.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// Creates, changes and destroys windows and carries messages to their procedures. A window is a
// shared record found by its handle, with a copy of its visible facts in the desktop's table,
// where other processes find it; changes to title, style or rectangle are made under the mutex and
// published after it is released. A send to the caller's own thread runs the procedure directly,
// one to another thread goes through that thread's queue, and one to another process over the
// process link. Waiting senders rely on the receiving thread to fetch messages or wait in a send
// itself.
struct Windows {
  std::mutex& mutex = WindowRecordsMutex();
  std::vector<WindowClass> classes = SystemClasses();
  std::unordered_map<HWND, std::shared_ptr<WindowRecord>> records;
  WindowBackendFactory factory;
};

// The object is never deleted, so threads still running while the process exits can go on using
// it.
Windows& TheWindows() {
  static Windows* windows = new Windows();
  return *windows;
}

// Compares byte by byte without regard to case in code page 1252, so "Button" equals "BUTTON". The
// casts keep bytes from 0x80 up from turning negative where char is signed.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Cp1252Lower(static_cast<uint8_t>(a[i])) != Cp1252Lower(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

// The returned pointer keeps the record alive even if another thread takes it out of the map a
// moment later, so a non-null result does not prove that the window still exists. Members that can
// change must be read under the mutex again.
std::shared_ptr<WindowRecord> Local(HWND hwnd) {
  Windows& w = TheWindows();
  std::lock_guard<std::mutex> lock(w.mutex);
  auto found = w.records.find(hwnd);
  return found == w.records.end() ? nullptr : found->second;
}

// Reads members that other threads may change, so the caller holds the mutex.
WindowEntry EntryOf(const WindowRecord& r) {
  WindowEntry e;
  e.handle = r.handle;
  e.pid = static_cast<uint32_t>(getpid());
  e.thread = r.thread;
  e.parent = r.parent;
  e.style = r.style;
  e.exStyle = r.exStyle;
  e.rect = r.rect;
  e.order = r.order;
  e.className = r.className;
  e.title = r.title;
  return e;
}

// Writes the record's shared view to the desktop's window table.
void Publish(const std::shared_ptr<WindowRecord>& record) {
  WindowEntry entry;
  {
    // The entry is copied under the lock and written to the table after it, so nobody waits for
    // the table to get at a record. Callers must have released the mutex, which is not recursive.
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    entry = EntryOf(*record);
  }
  window_table::Update(entry);
}

// Runs the procedure on the calling thread, so callers first make sure that the window belongs to
// it. The procedure pointer is copied under the lock and called without it, which lets a procedure
// call back into these functions, replace itself or destroy its own window. An unknown handle
// gives 0.
LRESULT CallProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto record = Local(hwnd);
  if (!record) return 0;
  WindowProc proc;
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    proc = record->proc;
  }
  return proc(hwnd, message, wParam, lParam);
}

// Messages whose parameters are pointers into the caller's memory.
bool CarriesPointer(uint32_t message) {
  // Such a pointer means nothing in another process, and after a post the memory may be gone
  // before the message is handled. Posting therefore refuses these messages, and sending them
  // works within the process only.
  switch (message) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_COPYDATA:
      return true;
    default:
      return ControlMessageCarriesPointer(message);
  }
}

// A child without a picture of its own: it draws into its parent's.
bool DrawnIntoParent(const WindowRecord& r) { return r.parent != 0 && (r.style & WS_CHILD) && !r.backend; }

// Repaints the part of the parent that a control drawn into it covered.
void UncoverInParent(const std::shared_ptr<WindowRecord>& record) {
  // Callers run this before they hide or move the window, while the record still has the old
  // visibility and rectangle. Afterwards a hidden window would be skipped, and a moved one would
  // uncover the wrong place.
  HWND parent;
  Rect area;
  {
    std::lock_guard<std::mutex> lock(WindowRecordsMutex());
    if (!DrawnIntoParent(*record) || !(record->style & WS_VISIBLE)) return;
    parent = record->parent;
    area = record->rect;
  }
  auto parentRecord = Local(parent);
  if (!parentRecord) return;
  {
    std::lock_guard<std::mutex> lock(WindowRecordsMutex());
    // A parent on its way out takes its children with it, and repainting it for each of them would
    // be wasted.
    if (parentRecord->destroying) return;
  }
  InvalidateRect(parent, &area, true);
}

// The visible children drawn into the window whose rectangles meet the area.
std::vector<HWND> ChildrenDrawnIn(HWND hwnd, const Rect& area) {
  // Handles are collected rather than acted on, because the caller invalidates each child and
  // InvalidateRect takes the same mutex. Child rectangles are in the parent's coordinates, like
  // the area, so the two can be compared directly.
  std::vector<HWND> children;
  std::lock_guard<std::mutex> lock(WindowRecordsMutex());
  for (auto& [handle, child] : TheWindows().records) {
    if (child->parent == hwnd && DrawnIntoParent(*child) && (child->style & WS_VISIBLE) &&
        !IntersectRects(child->rect, area).IsEmpty()) {
      children.push_back(handle);
    }
  }
  return children;
}

void HandleSentMessages(MessageQueue& queue) {
  while (auto sent = queue.TakeSent()) {
    auto record = Local(sent->hwnd);
    LRESULT result = 0;
    // A window that is gone or belongs to another thread is not called, but its message is still
    // answered, with 0. The sender may be waiting without a time limit.
    if (record && record->thread == CurrentThreadId()) result = CallProc(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    sent->Answer(result);
  }
}

// Waits for the answer while handling what is sent to the calling thread meanwhile; false
// (last error 1460) when `timeoutMs` passed first.
bool AwaitAnswer(SentMessage& sent, uint32_t timeoutMs) {
  // Serving the own queue during the wait is what keeps two threads that send to each other from
  // blocking for good: each can answer the other's message before its own is answered.
  auto queue = CurrentQueue();
  // The order matters: with the answer first, kWaitObject0 means answered, and a wake that is
  // neither this nor a timeout means that the queue needs attention.
  Waitable* list[] = {&sent.answered, queue.get()};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    uint32_t wait = kInfinite;
    if (timeoutMs != kInfinite) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The time left is worked out anew in each round, so handling other messages uses up the
      // same budget: of 1000 ms, a wake after 400 leaves 600. A deadline passed by 5 ms gives -5,
      // which without the limit to 0 would become an unsigned wait of 4294967291 ms.
      wait = static_cast<uint32_t>(std::max<int64_t>(left.count(), 0));
    }
    uint32_t woke = WaitForAny(list, wait);
    if (woke == kWaitObject0) return true;
    if (woke == kWaitTimeout) {
      SetLastError(kErrorTimeout);
      return false;
    }
    HandleSentMessages(*queue);
  }
}

// Forgets the windows of a thread that ended without destroying them.
void ForgetThreadWindows(uint32_t thread) {
  // CreateWindowEx registers this to run when a thread ends. The windows get no WM_DESTROY or
  // WM_NCDESTROY. Their records are moved to this list first, so the table and the backends are
  // called without the mutex.
  std::vector<std::shared_ptr<WindowRecord>> gone;
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    for (auto it = TheWindows().records.begin(); it != TheWindows().records.end();) {
      if (it->second->thread == thread) {
        gone.push_back(it->second);
        it = TheWindows().records.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& record : gone) {
    window_table::Remove(record->handle);
    if (record->backend) record->backend->Destroyed(record->handle);
  }
}

// The record leaves the map before its queue forgets the window. From then on lookups fail, and a
// sender that still slips a message into the queue afterwards notices this in QueueSend and has it
// answered there.
void RemoveRecord(const std::shared_ptr<WindowRecord>& record) {
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    TheWindows().records.erase(record->handle);
  }
  record->queue->ForgetWindow(record->handle);
  record->queue->CountWindow(-1);
  window_table::Remove(record->handle);
  DestroyWindowMenus(record->handle);
  if (record->backend) record->backend->Destroyed(record->handle);
}

// The common loop of GetMessage and PeekMessage, on the calling thread's queue. Messages sent from
// elsewhere are handled before each look and are not returned to the caller. With `wait` it
// returns only once it has a message.
bool FetchMessage(Message* out, HWND hwnd, uint32_t first, uint32_t last, bool remove, bool wait) {
  auto queue = CurrentQueue();
  MessageFilter filter{hwnd, first, last};
  for (;;) {
    HandleSentMessages(*queue);
    std::optional<MessageQueue::Clock::time_point> nextTimer;
    switch (queue->Look(filter, remove, out, &nextTimer)) {
      case MessageQueue::Found::kMessage:
        // When PassMouseThrough reports true, the message is already out of the queue and is not
        // handed to the caller; the search goes on with the next one. A look that leaves the
        // message queued skips this step.
        if (remove && PassMouseThrough(*out)) continue;
        // Key state and hooks follow removal only, so a message that is peeked at several times
        // before it is taken counts once.
        if (remove) {
          TrackKeyState(*out);
          RunGetMessageHooks(*out);
        }
        return true;
      case MessageQueue::Found::kSentWaiting:
        // A send came in after the queue was emptied above, so the next round handles it before
        // anything else is returned.
        continue;
      case MessageQueue::Found::kNothing:
        // This leaves the switch, not the loop; the lines below decide between giving up and
        // waiting.
        break;
    }
    if (!wait) return false;
    // The next timer's due time goes along so that the wait can end for it even if no message
    // arrives.
    queue->WaitForNews(nextTimer);
  }
}

// Messages for another thread's window lie in that thread's queue, so a filter for such a window
// could never match here. Handle 0 and kThreadMessagesOnly name no window and need no lookup.
bool ValidFilter(HWND hwnd) {
  if (hwnd == 0 || hwnd == kThreadMessagesOnly) return true;
  auto record = Local(hwnd);
  if (record && record->thread == CurrentThreadId()) return true;
  SetLastError(kErrorInvalidWindowHandle);
  return false;
}

// The desktop's entry of a window of another process. A window of ours that is not in our
// records is gone or being destroyed: it takes no more messages.
std::optional<WindowEntry> RemoteOrFail(HWND hwnd) {
  auto entry = window_table::Find(hwnd);
  if (!entry || entry->pid == static_cast<uint32_t>(getpid())) {
    SetLastError(kErrorInvalidWindowHandle);
    return std::nullopt;
  }
  return entry;
}

std::shared_ptr<WindowRecord> LocalOrFail(HWND hwnd) {
  auto record = Local(hwnd);
  if (!record) SetLastError(kErrorInvalidWindowHandle);
  return record;
}

// The client area is the whole window moved to the origin, with nothing taken off for a frame:
// {10, 20, 110, 70} gives {0, 0, 100, 50}. The caller holds the mutex.
Rect ClientRectOf(const WindowRecord& r) { return Rect{0, 0, r.rect.right - r.rect.left, r.rect.bottom - r.rect.top}; }

// Other commands apart from SW_HIDE still make the window visible, but ShowWindow then leaves the
// foreground window as it is.
bool ShowCommandActivates(int32_t command) {
  switch (command) {
    case SW_SHOWNORMAL:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMAXIMIZED:
    case SW_SHOW:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Windows refers to this same mutex, so code elsewhere that works on records locks out the
// functions here. It is not recursive: whoever holds it must not call a function that takes it,
// such as GetParent or InvalidateRect.
std::mutex& WindowRecordsMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::shared_ptr<WindowRecord> LocalWindowRecord(HWND hwnd) { return Local(hwnd); }

// CreateWindowEx asks the factory once for each new window, so a change here leaves existing
// windows with the backend they have.
void SetWindowBackendFactory(WindowBackendFactory factory) {
  std::lock_guard<std::mutex> lock(TheWindows().mutex);
  TheWindows().factory = std::move(factory);
}

bool HasWindowBackendFactory() {
  std::lock_guard<std::mutex> lock(TheWindows().mutex);
  return static_cast<bool>(TheWindows().factory);
}

void SetWindowBackend(HWND hwnd, std::shared_ptr<WindowBackend> backend) {
  auto record = Local(hwnd);
  if (!record) return;
  // The bars are copied under the lock because the backend is called without it. A null backend
  // detaches the present one and is told nothing.
  ScrollInfo bars[2];
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    record->backend = backend;
    bars[SB_HORZ] = record->bars[SB_HORZ];
    bars[SB_VERT] = record->bars[SB_VERT];
  }
  // A backend attached to a window that has its bars learns of them at once.
  for (int32_t bar : {SB_HORZ, SB_VERT}) {
    if (backend && bars[bar].shown) backend->ScrollBarChanged(hwnd, bar, bars[bar]);
  }
}

std::shared_ptr<WindowBackend> GetWindowBackend(HWND hwnd) {
  auto record = Local(hwnd);
  if (!record) return nullptr;
  std::lock_guard<std::mutex> lock(TheWindows().mutex);
  return record->backend;
}

bool RegisterClass(const WindowClass& windowClass) {
  if (windowClass.name.empty() || !windowClass.proc) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // Search and insertion share one hold of the lock, so two threads cannot both register a name.
  // The system classes are in the same list, which makes their names taken from the start, in
  // whatever case they are written.
  std::lock_guard<std::mutex> lock(TheWindows().mutex);
  for (const WindowClass& c : TheWindows().classes) {
    if (SameText(c.name, windowClass.name)) {
      SetLastError(kErrorClassAlreadyExists);
      return false;
    }
  }
  TheWindows().classes.push_back(windowClass);
  return true;
}

// Without a match the caller's structure is left as it was.
bool GetClassInfo(const std::string& name, WindowClass* windowClass) {
  std::lock_guard<std::mutex> lock(TheWindows().mutex);
  for (const WindowClass& c : TheWindows().classes) {
    if (SameText(c.name, name)) {
      *windowClass = c;
      return true;
    }
  }
  SetLastError(kErrorClassDoesNotExist);
  return false;
}

// The calling thread becomes the window's owner: its queue receives the messages, and no other
// thread may destroy the window. The procedure sees WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE in
// this order, and the window is shown last. Failure gives 0.
HWND CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& title, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, int64_t menuOrId,
                    void* createParams) {
  // The link comes before the handle, since other processes can find the window in the table and
  // send to it as soon as it is there.
  if (!StartProcessLink()) return 0;
  SetThreadEndHook(ForgetThreadWindows);
  std::optional<WindowClass> windowClass;
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    for (const WindowClass& c : TheWindows().classes) {
      // Registration keeps names unique, so at most one class matches. The copy stays usable after
      // the lock is released, when the class list may grow and move.
      if (SameText(c.name, className)) windowClass = c;
    }
  }
  if (!windowClass) {
    SetLastError(kErrorCannotFindWndClass);
    return 0;
  }
  if (parent != 0 && !IsWindow(parent)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  // Only x and width are tested: kUseDefault in x puts the window at 0, 0 whatever y holds, and in
  // width it makes the window 640 by 480 whatever height holds.
  if (x == kUseDefault) x = y = 0;
  if (width == kUseDefault) {
    width = 640;
    height = 480;
  }
  auto record = std::make_shared<WindowRecord>();
  record->proc = windowClass->proc;
  record->className = windowClass->name;
  record->classStyle = windowClass->style;
  record->queue = CurrentQueue();
  record->thread = CurrentThreadId();
  record->parent = parent;
  // The visible bit is held back until the end. Were it set here, ShowWindow would see no change
  // and skip WM_SHOWWINDOW, the backend's Shown call and the first invalidation.
  record->style = style & ~WS_VISIBLE;
  record->exStyle = exStyle;
  record->title = title;
  record->rect = Rect{x, y, x + width, y + height};
  record->id = menuOrId;
  record->bars[SB_HORZ] = DefaultScrollInfo((style & WS_HSCROLL) != 0);
  record->bars[SB_VERT] = DefaultScrollInfo((style & WS_VSCROLL) != 0);
  HWND hwnd;
  WindowBackendFactory factory;
  {
    // The record joins ours under the same hold of the lock that hands out the handle: a
    // thread, or another process through our socket, may find the handle in the desktop's
    // table at once, and its message must then find the window here.
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    WindowEntry entry = EntryOf(*record);
    hwnd = window_table::Add(entry);
    if (hwnd == 0) return 0;
    record->handle = hwnd;
    // The order is read back from the entry after Add; ProcessWindows sorts by it.
    record->order = entry.order;
    TheWindows().records[hwnd] = record;
    factory = TheWindows().factory;
  }
  // RemoveRecord takes this count back.
  record->queue->CountWindow(1);
  // The backend is attached before the first message, so the procedure can already draw or set
  // scroll bars while it handles creation. The factory is called without the lock.
  if (factory) SetWindowBackend(hwnd, factory(hwnd));

  // This structure and the strings it points to are promised only for the two creation messages; a
  // procedure that needs them later must copy them.
  CreateStruct create{createParams, menuOrId, parent, height, width, y, x, style, title.c_str(),
                      windowClass->name.c_str(), exStyle};
  LPARAM createParam = reinterpret_cast<LPARAM>(&create);
  // A procedure that answers 0 refuses the window. It gets WM_NCDESTROY to release what it set up,
  // but no WM_DESTROY, as the window never got as far as WM_CREATE.
  if (CallProc(hwnd, WM_NCCREATE, 0, createParam) == 0) {
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    RemoveRecord(record);
    return 0;
  }
  // Only -1 cancels here, and then the full destruction runs, with WM_DESTROY and any children
  // made so far. Any other answer, 0 included, goes on.
  if (CallProc(hwnd, WM_CREATE, 0, createParam) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  // The procedure learns its first size and place although nothing has moved. If it destroyed the
  // window during WM_CREATE, CallProc finds no record and does nothing.
  CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MakeLParam(static_cast<uint32_t>(width), static_cast<uint32_t>(height)));
  CallProc(hwnd, WM_MOVE, 0, MakeLParam(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  // The procedure may have destroyed the window in one of the calls above, and the caller must not
  // get a dead handle.
  return IsWindow(hwnd) ? hwnd : 0;
}

// The window hears WM_DESTROY while its children still exist, then the children go, each with its
// own children, and WM_NCDESTROY comes last. The record stays findable until then, so the
// procedure can use its handle and user data in all of it.
bool DestroyWindow(HWND hwnd) {
  auto record = LocalOrFail(hwnd);
  if (!record) return false;
  // The messages below run the procedure on the calling thread, which must be the window's own.
  if (record->thread != CurrentThreadId()) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    // A procedure may call DestroyWindow again from its WM_DESTROY or WM_NCDESTROY handler. That
    // inner call counts as success and leaves the work to the outer one, so no message is sent
    // twice.
    if (record->destroying) return true;
    record->destroying = true;
  }
  CallProc(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    // The handles are gathered first because destroying a child takes this mutex and changes the
    // map being walked.
    for (auto& [handle, child] : TheWindows().records) {
      if (child->parent == hwnd) children.push_back(handle);
    }
  }
  for (HWND child : children) DestroyWindow(child);
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  UncoverInParent(record);
  RemoveRecord(record);
  return true;
}

// Gives the behaviour of a window whose procedure does not handle a message itself. The title
// texts are read and written here, so a procedure that answers WM_SETTEXT alone leaves the
// record's title unchanged.
LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // A 0 would make CreateWindowEx give the window up.
      return 1;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT:
      // BeginPaint takes the pending area out of the queue; left there, it would keep asking for a
      // paint.
      BeginPaint(hwnd);
      EndPaint(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are not part of it: 0xF063 masked is 0xF060, the usual
      // SC_CLOSE. Sending WM_CLOSE instead of destroying lets the procedure ask or refuse first.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSCHAR:
      MenuBarAccessKey(hwnd, static_cast<char>(wParam));
      return 0;
    case kScreenEventsMessage:
      if (auto backend = GetWindowBackend(hwnd)) backend->ScreenEventsArrived(hwnd);
      return 0;
    case WM_SETTEXT: {
      auto record = Local(hwnd);
      if (!record) return 0;
      {
        std::lock_guard<std::mutex> lock(TheWindows().mutex);
        record->title = lParam ? reinterpret_cast<const char*>(lParam) : "";
      }
      // Publish takes the mutex itself, so it is called after the block that holds it.
      Publish(record);
      return 1;
    }
    case WM_GETTEXT: {
      auto record = Local(hwnd);
      if (!record || wParam == 0 || !lParam) return 0;
      std::lock_guard<std::mutex> lock(TheWindows().mutex);
      // wParam is the buffer's size with the terminator: for "Hello" and 4, three characters and a
      // zero are written and 3 is returned. A size of 0 was turned away above, so the subtraction
      // cannot wrap around.
      size_t n = std::min<size_t>(record->title.size(), wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), record->title.data(), n);
      reinterpret_cast<char*>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      auto record = Local(hwnd);
      if (!record) return 0;
      std::lock_guard<std::mutex> lock(TheWindows().mutex);
      return static_cast<LRESULT>(record->title.size());
    }
    default:
      return 0;
  }
}

// Lets a procedure installed with SetWindowLongPtr pass messages on to the one it replaced.
// Neither the window nor the thread is checked.
LRESULT CallWindowProc(WindowProc proc, HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

bool PostToLocalWindow(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == kHwndBroadcast) {
    // The records are collected under the lock and posted to after it. A broadcast succeeds even
    // if there is no top-level window.
    std::vector<std::shared_ptr<WindowRecord>> topLevel;
    {
      std::lock_guard<std::mutex> lock(TheWindows().mutex);
      for (auto& [handle, record] : TheWindows().records) {
        if (record->parent == 0) topLevel.push_back(record);
      }
    }
    for (auto& record : topLevel) record->queue->Post(Message{record->handle, message, wParam, lParam, 0}, false);
    return true;
  }
  auto record = LocalOrFail(hwnd);
  return record && record->queue->Post(Message{hwnd, message, wParam, lParam, 0}, false);
}

namespace {

// Queues a message for a window of another thread. A window destroyed meanwhile has
// answered what was queued for it; what came after is answered here.
bool QueueSend(const std::shared_ptr<WindowRecord>& record, const std::shared_ptr<SentMessage>& message) {
  if (!record->queue->Send(message)) return false;
  // The check has to follow the queuing. Made before it, the window could vanish in between, and
  // the sender would wait for an answer that nobody gives.
  if (!Local(message->hwnd)) record->queue->AnswerSentTo(message->hwnd);
  return true;
}

}  // namespace

// Queues the message and returns without waiting. If the window is gone or its queue refuses, 0 is
// answered at once so that the sender is let go.
void DeliverRemoteSend(std::shared_ptr<SentMessage> message) {
  auto record = Local(message->hwnd);
  if (!record || !QueueSend(record, message)) message->Answer(0);
}

bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (CarriesPointer(message)) {
    SetLastError(kErrorMessageSyncOnly);
    return false;
  }
  // With handle 0 the message goes to the calling thread itself and belongs to no window.
  if (hwnd == 0) return CurrentQueue()->Post(Message{0, message, wParam, lParam, 0}, false);
  if (hwnd == kHwndBroadcast) {
    PostToLocalWindow(kHwndBroadcast, message, wParam, lParam);
    // A process gets one post however many top-level windows it has. With own pid 7 and entries of
    // 7, 9 and 9, only 9 is posted to, once; 7 is in the list from the start because its windows
    // were served just above.
    std::vector<uint32_t> reached = {static_cast<uint32_t>(getpid())};
    for (const WindowEntry& entry : window_table::All()) {
      if (entry.parent != 0 || std::find(reached.begin(), reached.end(), entry.pid) != reached.end()) continue;
      reached.push_back(entry.pid);
      RemotePost(entry.pid, kHwndBroadcast, message, wParam, lParam);
    }
    return true;
  }
  if (Local(hwnd)) return PostToLocalWindow(hwnd, message, wParam, lParam);
  auto entry = RemoteOrFail(hwnd);
  return entry && RemotePost(entry->pid, hwnd, message, wParam, lParam);
}

bool PostThreadMessage(uint32_t thread, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (CarriesPointer(message)) {
    SetLastError(kErrorMessageSyncOnly);
    return false;
  }
  auto queue = QueueOfThread(thread);
  if (!queue) {
    SetLastError(kErrorInvalidThreadId);
    return false;
  }
  // The message carries handle 0, so DispatchMessage passes over it, and the receiving loop has to
  // handle it itself.
  return queue->Post(Message{0, message, wParam, lParam, 0}, false);
}

void PostQuitMessage(int32_t exitCode) { CurrentQueue()->PostQuit(exitCode); }

LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == kHwndBroadcast) {
    // The windows are served one after another, each without a time limit, so one thread that does
    // not answer holds up the rest. Messages with pointers reach this process's windows only.
    for (HWND target : EnumWindows()) {
      if (!CarriesPointer(message) || Local(target)) SendMessage(target, message, wParam, lParam);
    }
    return 0;
  }
  LRESULT result = 0;
  // A failed send leaves 0 here as well. A caller that must tell failure from an answer of 0 uses
  // SendMessageTimeout directly.
  SendMessageTimeout(hwnd, message, wParam, lParam, kInfinite, &result);
  return result;
}

// The time limit covers waiting for another thread or process. A window of the calling thread is
// called directly and runs to its end however long that takes. On failure the result stays 0.
bool SendMessageTimeout(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t timeoutMs,
                        LRESULT* result) {
  *result = 0;
  if (auto record = Local(hwnd)) {
    if (record->thread == CurrentThreadId()) {
      *result = CallProc(hwnd, message, wParam, lParam);
      return true;
    }
    // The message is shared because a sender whose time runs out leaves while the receiver may
    // still hold it and answer later.
    auto sent = std::make_shared<SentMessage>(hwnd, message, wParam, lParam);
    if (!QueueSend(record, sent) || !AwaitAnswer(*sent, timeoutMs)) return false;
    *result = sent->result;
    return true;
  }
  auto entry = RemoteOrFail(hwnd);
  if (!entry) return false;
  if (CarriesPointer(message)) {
    SetLastError(kErrorMessageSyncOnly);
    return false;
  }
  auto sent = std::make_shared<SentMessage>(hwnd, message, wParam, lParam);
  if (!RemoteSend(entry->pid, sent) || !AwaitAnswer(*sent, timeoutMs)) return false;
  *result = sent->result;
  return true;
}

// Asks the top-level windows of other processes in turn and counts those that answered in time.
// The limit applies to each window, so three silent ones at 1000 ms hold the caller for about 3
// seconds.
int32_t BroadcastSystemMessage(uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t timeoutMs) {
  const uint32_t self = static_cast<uint32_t>(getpid());
  int32_t answered = 0;
  for (const WindowEntry& entry : window_table::All()) {
    LRESULT ignored;
    if (entry.parent == 0 && entry.pid != self &&
        SendMessageTimeout(entry.handle, message, wParam, lParam, timeoutMs, &ignored)) {
      ++answered;
    }
  }
  return answered;
}

// The result has three values: -1 for a filter that is not allowed, 0 for WM_QUIT and 1 otherwise.
// A loop has to test for more than 0, or it would run on after an error with a message that was
// never filled in.
int32_t GetMessage(Message* message, HWND hwnd, uint32_t first, uint32_t last) {
  if (!ValidFilter(hwnd)) return -1;
  FetchMessage(message, hwnd, first, last, true, true);
  return message->message == WM_QUIT ? 0 : 1;
}

bool PeekMessage(Message* message, HWND hwnd, uint32_t first, uint32_t last, uint32_t remove) {
  if (!ValidFilter(hwnd)) return false;
  return FetchMessage(message, hwnd, first, last, (remove & PM_REMOVE) != 0, false);
}

LRESULT DispatchMessage(const Message& message) {
  if (message.hwnd == 0) return 0;
  auto record = Local(message.hwnd);
  // The window may have been destroyed since the message was fetched; the message is then dropped.
  if (!record || record->thread != CurrentThreadId()) return 0;
  return CallProc(message.hwnd, message.message, message.wParam, message.lParam);
}

bool TranslateMessage(const Message& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  uint8_t character = CharacterOfKeyMessage(message);
  if (character == 0) return false;
  uint32_t charMessage = message.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  // The character is added as a message of its own to the calling thread's queue, and the key
  // message still has to be dispatched by the caller. WM_SYSKEYDOWN leads to WM_SYSCHAR, which
  // DefWindowProc hands to the menu bar.
  return CurrentQueue()->Post(Message{message.hwnd, charMessage, character, message.lParam, 0}, false);
}

void WaitMessage() {
  auto queue = CurrentQueue();
  // Sends already waiting are answered before the thread goes to sleep, so their senders are not
  // held up by it.
  HandleSentMessages(*queue);
  queue->WaitForNews(queue->NextTimerDue());
}

bool InjectMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto record = LocalOrFail(hwnd);
  return record && record->queue->Post(Message{hwnd, message, wParam, lParam, 0}, true);
}

uint64_t SetTimer(HWND hwnd, uint64_t id, uint32_t intervalMs) {
  // Without a window the given id is ignored and a new one returned: 1, then 2 and so on. The
  // counter is shared by all threads, so no two of these timers get the same id.
  if (hwnd == 0) {
    static std::atomic<uint64_t> nextThreadTimer{1};
    uint64_t newId = nextThreadTimer++;
    CurrentQueue()->SetTimer(0, newId, intervalMs);
    return newId;
  }
  auto record = LocalOrFail(hwnd);
  if (!record) return 0;
  record->queue->SetTimer(hwnd, id, intervalMs);
  // 0 means failure, so a timer with id 0 reports 1. In the queue it keeps id 0, and KillTimer
  // needs that id to find it.
  return id == 0 ? 1 : id;
}

bool KillTimer(HWND hwnd, uint64_t id) {
  // A timer without a window lies in the queue of the thread that set it, so only that thread can
  // stop it.
  auto queue = hwnd == 0 ? CurrentQueue() : nullptr;
  if (!queue) {
    auto record = LocalOrFail(hwnd);
    if (!record) return false;
    queue = record->queue;
  }
  return queue->KillTimer(hwnd, id);
}

bool FireTimer(HWND hwnd, uint64_t id) {
  auto record = LocalOrFail(hwnd);
  return record && record->queue->FireTimer(hwnd, id);
}

bool InvalidateRect(HWND hwnd, const Rect* area, bool erase) {
  auto record = LocalOrFail(hwnd);
  if (!record) return false;
  Rect client;
  std::shared_ptr<WindowBackend> backend;
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    client = ClientRectOf(*record);
    backend = record->backend;
  }
  // The area is recorded before the backend hears of it, so a backend that asks for the update
  // area at once finds it.
  record->queue->Invalidate(hwnd, area, client, erase);
  if (backend) backend->Invalidated(hwnd);
  return true;
}

bool ValidateRect(HWND hwnd, const Rect* area) {
  auto record = LocalOrFail(hwnd);
  if (!record) return false;
  record->queue->Validate(hwnd, area);
  return true;
}

std::optional<Rect> GetUpdateRect(HWND hwnd) {
  auto record = Local(hwnd);
  return record ? record->queue->PaintArea(hwnd) : std::nullopt;
}

PaintInfo BeginPaint(HWND hwnd) {
  PaintInfo info;
  auto record = Local(hwnd);
  if (!record) return info;
  auto area = record->queue->TakePaint(hwnd, &info.erase);
  // If nothing was pending, the whole client area is reported, so a procedure that paints without
  // a WM_PAINT draws everything.
  if (area) {
    info.area = *area;
  } else {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    info.area = ClientRectOf(*record);
  }
  // The children drawn into this picture paint over what this paint puts there.
  for (HWND child : ChildrenDrawnIn(hwnd, info.area)) InvalidateRect(child, nullptr, false);
  return info;
}

// There is nothing to close, as BeginPaint has already taken the update area.
void EndPaint(HWND) {}

bool SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  // The foreground belongs to top-level windows, so a child stands for its outermost ancestor.
  // GetParent also reads the desktop's table, so the climb works for another process's window too.
  for (HWND parent = GetParent(hwnd); parent != 0; parent = GetParent(hwnd)) hwnd = parent;
  HWND previous = window_table::ExchangeActive(hwnd);
  // The window was active already, and neither side is told again. Otherwise the messages are
  // posted, not sent, so the caller does not wait for windows of other threads or processes.
  if (previous == hwnd) return true;
  if (previous != 0) PostMessage(previous, WM_NCACTIVATE, 0, 0);
  return PostMessage(hwnd, WM_NCACTIVATE, 1, 0);
}

bool IsWindow(HWND hwnd) { return Local(hwnd) || window_table::Find(hwnd); }

bool IsWindowVisible(HWND hwnd) {
  if (auto record = Local(hwnd)) {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    // This is the window's own bit: a visible child of a hidden parent counts as visible.
    return (record->style & WS_VISIBLE) != 0;
  }
  auto entry = window_table::Find(hwnd);
  return entry && (entry->style & WS_VISIBLE);
}

bool IsWindowEnabled(HWND hwnd) {
  if (auto record = Local(hwnd)) {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    return (record->style & WS_DISABLED) == 0;
  }
  auto entry = window_table::Find(hwnd);
  return entry && !(entry->style & WS_DISABLED);
}

bool EnableWindow(HWND hwnd, bool enable) {
  auto record = LocalOrFail(hwnd);
  if (!record) return false;
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    wasDisabled = (record->style & WS_DISABLED) != 0;
    if (enable) {
      record->style &= ~WS_DISABLED;
    } else {
      record->style |= WS_DISABLED;
    }
  }
  // True exactly when the state changed: disabled before and enable true, or enabled before and
  // enable false. Without a change nothing is published or sent.
  if (wasDisabled == enable) {
    Publish(record);
    SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  }
  return wasDisabled;
}

bool ShowWindow(HWND hwnd, int32_t command) {
  auto record = LocalOrFail(hwnd);
  if (!record) return false;
  bool show = command != SW_HIDE;
  // This has to come before the visible bit is cleared, since a hidden window uncovers nothing.
  if (!show) UncoverInParent(record);
  bool wasVisible;
  bool topLevel;
  std::shared_ptr<WindowBackend> backend;
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    wasVisible = (record->style & WS_VISIBLE) != 0;
    record->style = show ? (record->style | WS_VISIBLE) : (record->style & ~WS_VISIBLE);
    topLevel = record->parent == 0 && !(record->style & WS_CHILD);
    backend = record->backend;
  }
  if (wasVisible != show) {
    Publish(record);
    SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    if (backend) backend->Shown(hwnd, show);
    if (show) InvalidateRect(hwnd, nullptr, true);
  }
  // Activation does not depend on a change: showing a top-level window that is visible already
  // still brings it to the foreground with an activating command.
  if (!show) window_table::ClearActive(hwnd);
  else if (topLevel && ShowCommandActivates(command)) SetForegroundWindow(hwnd);
  // This is the earlier visibility, not success: the first showing of a hidden window returns
  // false.
  return wasVisible;
}

bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  auto record = LocalOrFail(hwnd);
  if (!record) return false;
  // The old place is repainted while the record still holds the old rectangle.
  UncoverInParent(record);
  std::shared_ptr<WindowBackend> backend;
  bool topLevel;
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    record->rect = Rect{x, y, x + width, y + height};
    backend = record->backend;
    // A control drawn into its parent has no picture that could move along, so it must be painted
    // at the new place whatever the caller asked for.
    if (DrawnIntoParent(*record)) repaint = true;
    topLevel = record->parent == 0 && !(record->style & WS_CHILD);
  }
  Publish(record);
  // A backend is told of a position for top-level windows only; that of a child is relative to its
  // parent. Size, WM_MOVE and WM_SIZE follow even if the rectangle is the same as before.
  if (backend && topLevel) backend->Moved(hwnd, x, y);
  if (backend) backend->Resized(hwnd, width, height);
  SendMessage(hwnd, WM_MOVE, 0, MakeLParam(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MakeLParam(static_cast<uint32_t>(width), static_cast<uint32_t>(height)));
  if (repaint) InvalidateRect(hwnd, nullptr, true);
  return true;
}

bool GetWindowRect(HWND hwnd, Rect* rect) {
  if (auto record = Local(hwnd)) {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    *rect = record->rect;
    return true;
  }
  auto entry = window_table::Find(hwnd);
  if (!entry) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  *rect = entry->rect;
  return true;
}

bool GetClientRect(HWND hwnd, Rect* rect) {
  Rect window;
  if (!GetWindowRect(hwnd, &window)) return false;
  *rect = Rect{0, 0, window.right - window.left, window.bottom - window.top};
  return true;
}

bool SetWindowText(HWND hwnd, const std::string& text) {
  if (!Local(hwnd)) {
    // WM_SETTEXT carries a pointer, so another process's window cannot be given a title from here.
    // A handle that exists nowhere gets a different error.
    SetLastError(IsWindow(hwnd) ? uint32_t{kErrorAccessDenied} : uint32_t{kErrorInvalidWindowHandle});
    return false;
  }
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
}

std::string GetWindowText(HWND hwnd) {
  if (Local(hwnd)) {
    LRESULT length = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
    // One byte more for the terminator: a length of 5 gives a buffer of 6, WM_GETTEXT fills five
    // characters and a zero, and the text is then cut to 5. The title may change between the two
    // sends, so the second answer decides the final length.
    std::string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    LRESULT got = SendMessage(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, length)));
    return text;
  }
  // Another process's window is not asked; the title last published in the table is returned.
  auto entry = window_table::Find(hwnd);
  return entry ? entry->title : "";
}

std::string GetClassName(HWND hwnd) {
  // No lock is needed, as the class name is set before the record joins the map and not changed
  // afterwards.
  if (auto record = Local(hwnd)) return record->className;
  auto entry = window_table::Find(hwnd);
  return entry ? entry->className : "";
}

HWND GetParent(HWND hwnd) {
  if (auto record = Local(hwnd)) {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    return record->parent;
  }
  auto entry = window_table::Find(hwnd);
  return entry ? entry->parent : 0;
}

HWND GetDlgItem(HWND parent, int64_t id) {
  std::lock_guard<std::mutex> lock(TheWindows().mutex);
  // Looks at direct children in this process only. The map has no order, so ids should be unique
  // under a parent for a predictable result.
  for (auto& [handle, record] : TheWindows().records) {
    if (record->parent == parent && record->id == id) return handle;
  }
  return 0;
}

int64_t GetWindowLongPtr(HWND hwnd, int32_t index) {
  auto record = LocalOrFail(hwnd);
  if (!record) return 0;
  std::lock_guard<std::mutex> lock(TheWindows().mutex);
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<int64_t>(record->proc);
    case GWLP_ID:
      return record->id;
    case GWL_STYLE:
      // The style is unsigned, so the wider result is not negative: 0x80000000 comes back as
      // 2147483648.
      return record->style;
    case GWL_EXSTYLE:
      return record->exStyle;
    case GWLP_USERDATA:
      return record->userData;
    default:
      SetLastError(kErrorInvalidParameter);
      return 0;
  }
}

int64_t SetWindowLongPtr(HWND hwnd, int32_t index, int64_t value) {
  auto record = LocalOrFail(hwnd);
  if (!record) return 0;
  int64_t old = 0;
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    switch (index) {
      // The old procedure is returned so that the new one can pass messages on through
      // CallWindowProc. A message being handled finishes in the procedure it started with, since
      // CallProc copied the pointer.
      case GWLP_WNDPROC:
        if (value == 0) {
          SetLastError(kErrorInvalidParameter);
          return 0;
        }
        old = reinterpret_cast<int64_t>(record->proc);
        record->proc = reinterpret_cast<WindowProc>(value);
        return old;
      case GWLP_ID:
        old = record->id;
        record->id = value;
        return old;
      case GWLP_USERDATA:
        old = record->userData;
        record->userData = value;
        return old;
      // The styles are part of the table's entry, so these cases leave the switch to be published;
      // procedure, id and user data are not and return directly. No WM_SHOWWINDOW or repaint
      // follows from a changed visible bit here.
      case GWL_STYLE:
        old = record->style;
        record->style = static_cast<uint32_t>(value);
        break;
      case GWL_EXSTYLE:
        old = record->exStyle;
        record->exStyle = static_cast<uint32_t>(value);
        break;
      default:
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
  }
  Publish(record);
  return old;
}

uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* pid) {
  if (auto record = Local(hwnd)) {
    // The caller may pass null if only the thread matters. For an unknown handle the pid is left
    // unwritten.
    if (pid) *pid = static_cast<uint32_t>(getpid());
    return record->thread;
  }
  auto entry = window_table::Find(hwnd);
  if (!entry) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  if (pid) *pid = entry->pid;
  return entry->thread;
}

HWND FindWindow(const char* className, const char* title) {
  for (const WindowEntry& entry : window_table::All()) {
    if (entry.parent != 0) continue;
    // A null name or title matches every window, while an empty title matches only windows without
    // one. The first match in the table's order wins.
    if (className && !SameText(entry.className, className)) continue;
    if (title && !SameText(entry.title, title)) continue;
    return entry.handle;
  }
  SetLastError(kErrorFileNotFound);
  return 0;
}

std::vector<HWND> EnumWindows() {
  std::vector<HWND> handles;
  for (const WindowEntry& entry : window_table::All()) {
    if (entry.parent == 0) handles.push_back(entry.handle);
  }
  return handles;
}

std::vector<HWND> EnumChildWindows(HWND parent) {
  // One snapshot serves the whole search, so windows created meanwhile are not seen and some
  // handles may be gone by the time the caller uses them.
  std::vector<WindowEntry> all = window_table::All();
  std::vector<HWND> found;
  std::vector<HWND> parents = {parent};
  while (!parents.empty()) {
    // Every window found is searched for children in turn, the latest first. If 1 holds 2 and 3, 2
    // holds 4 and 3 holds 5, the result is 2, 3, 5, 4.
    HWND next = parents.back();
    parents.pop_back();
    for (const WindowEntry& entry : all) {
      if (entry.parent == next) {
        found.push_back(entry.handle);
        parents.push_back(entry.handle);
      }
    }
  }
  return found;
}

std::vector<HWND> ProcessWindows() {
  std::vector<std::pair<uint32_t, HWND>> ordered;
  {
    std::lock_guard<std::mutex> lock(TheWindows().mutex);
    for (auto& [handle, record] : TheWindows().records) ordered.emplace_back(record->order, handle);
  }
  // The map gives no order of its own. Pairs compare by their first member, so this sorts by the
  // order from the table, and by handle if two are equal.
  std::sort(ordered.begin(), ordered.end());
  std::vector<HWND> handles;
  for (auto& [order, handle] : ordered) handles.push_back(handle);
  return handles;
}

}  // namespace platform
