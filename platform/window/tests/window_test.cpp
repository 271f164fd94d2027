/*
 * Exercises windows and their message queues inside one process: creation and destruction,
 * retrieval order, sends between threads, painting, timers, keys, idleness and activation. What is
 * sent reaches a window procedure, which writes to a shared log or counter; what is posted is
 * mostly taken straight from the queue and compared. The main thread's queue and the log outlive
 * each test, so tests that check exact sequences empty them first. Tests with a second thread wait
 * for its window before using it, and wait for the thread to end before their locals go. A window
 * is destroyed by its own thread, so others post WM_CLOSE to it.
 */
#include "platform/base/lasterror.h"
#include "platform/testing/test_process.h"
#include "platform/threads/sync_objects.h"
#include "platform/threads/thread.h"
#include "platform/window/keyboard.h"
#include "platform/window/window.h"
#include "platform/window/message_queue.h"
#include "platform/window/mouse.h"
#include "platform/window/window_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace platform;

// Set before main runs, and so before a test puts a window into the desktop's table.
static const bool privateDesktop = platform::testing::UsePrivateDesktop();

namespace {

// Guards messageLog, which is touched in Log and TakeLog and nowhere else.
std::mutex logMutex;
std::vector<std::string> messageLog;

void Log(const std::string& entry) {
  std::lock_guard<std::mutex> lock(logMutex);
  messageLog.push_back(entry);
}

// Answers the entries and leaves the log empty in one step under the lock. Tests also call it at
// their start, to drop what earlier windows wrote.
std::vector<std::string> TakeLog() {
  std::lock_guard<std::mutex> lock(logMutex);
  return std::exchange(messageLog, {});
}

// Writes down the messages of a window's life in the order they are sent. Most cases still go on
// to DefWindowProc, whose handling the tests depend on.
LRESULT LoggingProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: Log("ncc"); break;
    // Answering -1 makes the creation fail; the title "refuse" is how a test asks for that.
    case WM_CREATE: Log("create"); return GetWindowText(hwnd) == "refuse" ? -1 : 0;
    case WM_SIZE: Log("size " + std::to_string(LoWord(lParam)) + "x" + std::to_string(HiWord(lParam))); break;
    case WM_MOVE: Log("move"); break;
    case WM_SHOWWINDOW: Log("show " + std::to_string(wParam)); break;
    // The title can still be read here and in WM_NCDESTROY, which lets the log tell parent from
    // child.
    case WM_DESTROY: Log("destroy " + GetWindowText(hwnd)); break;
    case WM_NCDESTROY: Log("ncdestroy " + GetWindowText(hwnd)); break;
    // An answer that depends on wParam, so a sender can tell that its own value made the trip: 4
    // gives 40.
    case WM_USER + 5: return static_cast<LRESULT>(wParam * 10);
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

struct Registered {
  Registered() { RegisterClass(WindowClass{"Logging", LoggingProc, 0}); }
};

// Registers the class at the first call. Tests that use "Logging" by name rely on an earlier call
// of this.
HWND MakeWindow(const std::string& title, uint32_t style = WS_OVERLAPPEDWINDOW, HWND parent = 0) {
  static Registered registered;
  return CreateWindowEx(0, "Logging", title, style, 0, 0, 200, 100, parent, 0, nullptr);
}

// Takes everything waiting for the window, or for the whole thread when hwnd is 0, and answers the
// ids joined by commas. Paint areas are validated and timers killed on the way, because both would
// keep producing messages and the loop might not end.
std::string Drain(HWND hwnd) {
  std::string seen;
  Message m;
  while (PeekMessage(&m, hwnd, 0, 0, PM_REMOVE)) {
    if (!seen.empty()) seen += ",";
    seen += std::to_string(m.message);
    if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
    if (m.message == WM_TIMER) KillTimer(m.hwnd, m.wParam);
  }
  return seen;
}

// Starts a thread that makes a window of the class and then runs its message loop until
// it receives WM_QUIT; answers once the window exists, its handle in window.
std::shared_ptr<Thread> StartWindowThread(const std::string& className, const std::string& title, HWND& window) {
  // Shared with the thread: it may still be inside Set() when the wait here returns.
  auto made = std::make_shared<Event>(true, false);
  // The event is shared by value, but window is the caller's own variable, written before Set and
  // so before this function returns.
  auto thread = Thread::Start([made, className, title, &window]() -> uint32_t {
    // Made on the new thread, because a window's messages go to the queue of the thread that
    // created it.
    window = CreateWindowEx(0, className, title, 0, 0, 0, 10, 10, 0, 0, nullptr);
    made->Set();
    Message m;
    while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(m);
    return 0;
  });
  // After this the handle can be read without a lock. It is 0 if the creation failed, so callers
  // that depend on it should check.
  WaitFor(*made, kInfinite);
  return thread;
}

}  // namespace

TEST(Windows, CreationAndDestructionSendTheirMessagesInOrder) {
  TakeLog();
  HWND parent = MakeWindow("parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_NE(parent, 0u);
  HWND child = MakeWindow("child", WS_CHILD, parent);
  ASSERT_NE(child, 0u);
  // The parent is visible and so gets "show 1" last; the child has no WS_VISIBLE and gets no show
  // message. Both are 200 by 100.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"ncc", "create", "size 200x100", "move", "show 1", "ncc", "create",
                                                 "size 200x100", "move"}));
  EXPECT_TRUE(IsWindowVisible(parent));
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_TRUE(DestroyWindow(parent));
  // The parent hears of its destruction first but is finished last: the child goes completely in
  // between, while its parent still exists.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"destroy parent", "destroy child", "ncdestroy child", "ncdestroy parent"}));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  Drain(0);
}

TEST(Windows, RefusedCreationFailsAndUnknownClassOrHandleSetTheirErrors) {
  TakeLog();
  EXPECT_EQ(MakeWindow("refuse"), 0u);
  // A refused window is still taken down in the usual way, so a procedure can free in WM_NCDESTROY
  // what it set up in WM_NCCREATE.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"ncc", "create", "destroy refuse", "ncdestroy refuse"}));
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "x", 0, 0, 0, 1, 1, 0, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), kErrorCannotFindWndClass);
  EXPECT_FALSE(PostMessage(0x7FFFFFF0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), kErrorInvalidWindowHandle);
  // Class names are compared without regard to case, so this collides with the "Logging" that
  // MakeWindow registered above.
  EXPECT_FALSE(RegisterClass(WindowClass{"logging", LoggingProc, 0}));
  EXPECT_EQ(GetLastError(), kErrorClassAlreadyExists);
}

TEST(Windows, HandlesAreDistinctNonZeroAndFoundByTitleAndClass) {
  HWND a = MakeWindow("Progress Bar");
  HWND b = MakeWindow("Other");
  ASSERT_NE(a, 0u);
  EXPECT_NE(a, b);
  // Titles are matched without regard to case as well, and a null class or title matches whatever
  // is there.
  EXPECT_EQ(FindWindow(nullptr, "progress bar"), a);
  EXPECT_EQ(FindWindow("LOGGING", "Other"), b);
  EXPECT_EQ(FindWindow("Missing", nullptr), 0u);
  EXPECT_TRUE(SetWindowText(b, "Renamed"));
  EXPECT_EQ(FindWindow(nullptr, "Renamed"), b);
  std::vector<HWND> all = EnumWindows();
  EXPECT_NE(std::find(all.begin(), all.end(), a), all.end());
  DestroyWindow(a);
  DestroyWindow(b);
}

// The sources are filled in the reverse of the order expected, timer first and posts last, so the
// result cannot come from the order of the calls. Within one source, as with the two posts, the
// order is kept.
TEST(Windows, RetrievalFollowsSentPostedInputQuitPaintTimerOrder) {
  HWND hwnd = MakeWindow("order");
  Drain(0);
  SetTimer(hwnd, 1, 10);
  // Makes the timer due now, so the test need not wait for its 10 ms.
  FireTimer(hwnd, 1);
  InvalidateRect(hwnd, nullptr, true);
  PostQuitMessage(3);
  InjectMessage(hwnd, WM_KEYDOWN, 'A', 1);
  PostMessage(hwnd, WM_USER + 1, 0, 0);
  PostMessage(hwnd, WM_USER + 2, 0, 0);
  std::vector<uint32_t> order;
  Message m;
  // Stops at six messages, so that a paint or timer message that kept coming would fail the
  // comparison and not hang the test.
  while (order.size() < 6 && PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    if (m.message == WM_QUIT) {
      EXPECT_EQ(m.wParam, 3u);
    }
    if (m.message == WM_PAINT) DispatchMessage(m);  // DefWindowProc validates
    // A timer left running would fall due again and spoil the check for an empty queue below.
    if (m.message == WM_TIMER) KillTimer(hwnd, 1);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  DestroyWindow(hwnd);
}

TEST(Windows, PeekHonoursRangesWindowFilterAndNoRemove) {
  HWND a = MakeWindow("a");
  HWND b = MakeWindow("b");
  Drain(0);
  PostMessage(a, WM_USER + 1, 1, 0);
  PostMessage(b, WM_USER + 2, 2, 0);
  PostMessage(0, WM_USER + 3, 3, 0);
  Message m;
  // The range skips the older WM_USER + 1. With PM_NOREMOVE the message stays, and the call
  // filtered by b finds it again further down.
  ASSERT_TRUE(PeekMessage(&m, 0, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 2u);
  // Passes over the messages of both windows and finds the one posted to no window.
  ASSERT_TRUE(PeekMessage(&m, kThreadMessagesOnly, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 3u);
  EXPECT_EQ(m.hwnd, 0u);
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_FALSE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
  // The message to a was the first posted and the last taken: the filtered calls before left it in
  // its place.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
  // A filter that names no window is an error with its own code, not just an empty result.
  EXPECT_FALSE(PeekMessage(&m, 0x7FFFFFF0, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetLastError(), kErrorInvalidWindowHandle);
  DestroyWindow(a);
  DestroyWindow(b);
}

// The parameters of such messages can point at the sender's data, which is sure to be there just
// while the sender waits. A post does not wait, so it is refused.
TEST(Windows, PointerMessagesCannotBePosted) {
  HWND hwnd = MakeWindow("p");
  for (uint32_t message : {WM_SETTEXT, WM_GETTEXT, WM_CREATE, WM_COPYDATA}) {
    EXPECT_FALSE(PostMessage(hwnd, message, 0, 0)) << message;
    EXPECT_EQ(GetLastError(), kErrorMessageSyncOnly);
  }
  DestroyWindow(hwnd);
}

TEST(Windows, AWindowOfOursLeftInTheDesktopTableTakesNoMessages) {
  // What the desktop's table still holds for a moment while one of our windows is destroyed:
  // messages to it fail rather than take a detour through our own socket and get lost.
  HWND live = MakeWindow("live");
  // A table entry made by hand with this process and thread as its owner, but with no window
  // object behind it.
  WindowEntry leaving;
  leaving.pid = static_cast<uint32_t>(getpid());
  leaving.thread = CurrentThreadId();
  leaving.className = "Logging";
  leaving.title = "leaving";
  HWND hwnd = window_table::Add(leaving);
  ASSERT_NE(hwnd, 0u);
  EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), kErrorInvalidWindowHandle);
  LRESULT result = 5;
  // The error must be the invalid handle and not a timeout: the call gives up at once, without
  // using its 5 seconds.
  EXPECT_FALSE(SendMessageTimeout(hwnd, WM_USER, 0, 0, 5000, &result));
  EXPECT_EQ(GetLastError(), kErrorInvalidWindowHandle);
  // Nothing else would remove the entry, and later searches by title or class would find it.
  window_table::Remove(hwnd);
  DestroyWindow(live);
}

namespace {
// Set before the pong thread starts, so that thread can read it without a lock.
HWND pingWindow = 0;
HWND pongWindow = 0;

// Runs on the pong thread. Its answer to WM_USER + 7 needs an answer from the ping window first,
// whose thread is at that moment waiting inside its own send.
LRESULT PongProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // While the main thread waits for this answer, ask it something back.
  if (message == WM_USER + 7) return 1000 + SendMessage(pingWindow, WM_USER + 5, wParam, 0);
  // Ends the message loop of the thread, which otherwise would wait for ever once its window is
  // gone.
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}
}  // namespace

TEST(Windows, SendAcrossThreadsWaitsWhileServingSendsToTheSender) {
  pingWindow = MakeWindow("ping");
  RegisterClass(WindowClass{"Pong", PongProc, 0});
  auto thread = StartWindowThread("Pong", "pong", pongWindow);
  // The pong window passes the 4 back to the ping window, which answers 40, and adds 1000. If a
  // waiting sender did not serve sends to itself, both threads would wait for each other here.
  EXPECT_EQ(SendMessage(pongWindow, WM_USER + 7, 4, 0), 1040);
  // A window belongs to the thread that made it, and another thread may not destroy it.
  EXPECT_FALSE(DestroyWindow(pongWindow));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  // The way to close it from outside: its own thread handles WM_CLOSE, destroys the window and
  // then leaves its loop.
  PostMessage(pongWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitFor(*thread, 10000), kWaitObject0);
  EXPECT_FALSE(IsWindow(pongWindow));
  // A send to a window that is gone answers 0 and does not wait.
  EXPECT_EQ(SendMessage(pongWindow, WM_USER + 7, 4, 0), 0);
  DestroyWindow(pingWindow);
}

TEST(Windows, SendWithATimeLimitPassesOverABusyThread) {
  // Several tests register this class. The result is ignored, because a class that exists already
  // will do.
  RegisterClass(WindowClass{"Pong", PongProc, 0});
  Event made(true, false);
  Event goOn(true, false);
  HWND busy = 0;
  auto thread = Thread::Start([&]() -> uint32_t {
    busy = CreateWindowEx(0, "Pong", "busy", 0, 0, 0, 10, 10, 0, 0, nullptr);
    made.Set();
    // Waits on an event and not for messages, so the thread serves no sends: this is what makes it
    // busy.
    WaitFor(goOn, kInfinite);
    DestroyWindow(busy);
    return 0;
  });
  WaitFor(made, kInfinite);
  LRESULT result = 5;
  EXPECT_FALSE(SendMessageTimeout(busy, WM_USER + 9, 0, 0, 50, &result));
  EXPECT_EQ(GetLastError(), kErrorTimeout);
  // The 5 put in before shows that the failed call wrote the 0 itself.
  EXPECT_EQ(result, 0);
  goOn.Set();
  EXPECT_EQ(WaitFor(*thread, 10000), kWaitObject0);
}

// A message sent to a window that its thread then destroys without looking at its queue
// again (a modal dialog ending before its thread goes on to wait elsewhere) is answered 0.
TEST(Windows, ASendToAWindowDestroyedBeforeHandlingItIsAnswered) {
  RegisterClass(WindowClass{"Pong", PongProc, 0});
  Event made(true, false);
  Event done(true, false);
  HWND closing = 0;
  auto thread = Thread::Start([&]() -> uint32_t {
    closing = CreateWindowEx(0, "Pong", "closing", 0, 0, 0, 10, 10, 0, 0, nullptr);
    made.Set();
    // The test works on the queue directly, because GetMessage or PeekMessage would handle the
    // send, and here it has to stay unhandled.
    auto queue = CurrentQueue();
    for (;;) {  // until the send has arrived, unhandled
      // Sleeps until something changes in the queue. That may be something other than the send, so
      // the loop looks and goes back to waiting if it must.
      queue->WaitForNews(std::nullopt);
      Message m;
      std::optional<MessageQueue::Clock::time_point> timer;
      // Looking without removing shows that a send is waiting and leaves it unanswered.
      if (queue->Look(MessageFilter{}, false, &m, &timer) == MessageQueue::Found::kSentWaiting) break;
    }
    // The send is still pending here, and destroying its window has to release the sender.
    DestroyWindow(closing);
    // Keeps the thread alive until the sender has its answer, so the answer cannot be owed to the
    // thread's end.
    WaitFor(done, kInfinite);  // and the thread never looks at its queue again
    return 0;
  });
  WaitFor(made, kInfinite);
  LRESULT result = 5;
  // Success tells an answer of 0 from a timeout, which leaves 0 in the result too but returns
  // false.
  EXPECT_TRUE(SendMessageTimeout(closing, WM_USER + 9, 0, 0, 20000, &result));
  EXPECT_EQ(result, 0);
  done.Set();
  EXPECT_EQ(WaitFor(*thread, 10000), kWaitObject0);
}

TEST(Windows, InvalidRegionsGrowUntilPaintedAndBeginPaintTakesThem) {
  HWND hwnd = MakeWindow("paint");
  Drain(0);
  Rect a{10, 10, 20, 20};
  Rect b{50, 5, 60, 15};
  InvalidateRect(hwnd, &a, false);
  InvalidateRect(hwnd, &b, true);
  // The update area is one rectangle around all that was added: left 10 and bottom 20 come from a,
  // top 5 and right 60 from b.
  EXPECT_EQ(GetUpdateRect(hwnd), (Rect{10, 5, 60, 20}));
  Rect outside{500, 500, 600, 600};
  InvalidateRect(hwnd, &outside, false);  // clipped to the client area: nothing added
  EXPECT_EQ(GetUpdateRect(hwnd), (Rect{10, 5, 60, 20}));
  Message m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  // WM_PAINT is made from the update area and not stored in the queue, so taking it does not use
  // it up.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));  // still waiting: nobody painted
  EXPECT_EQ(m.message, WM_PAINT);
  PaintInfo paint = BeginPaint(hwnd);
  EndPaint(hwnd);
  EXPECT_EQ(paint.area, (Rect{10, 5, 60, 20}));
  // One of the two calls asked for erasing, and that is enough for the whole area.
  EXPECT_TRUE(paint.erase);
  // BeginPaint has taken the area, so no further WM_PAINT comes.
  EXPECT_FALSE(GetUpdateRect(hwnd));
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  DestroyWindow(hwnd);
}

TEST(Windows, TimersRepeatUntilKilledAndWakeGetMessage) {
  HWND hwnd = MakeWindow("timer");
  Drain(0);
  EXPECT_EQ(SetTimer(hwnd, 42, 15), 42u);
  Message m;
  // Two rounds show that the timer repeats. GetMessage has nothing else to return, so it sleeps
  // until the timer is due.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(GetMessage(&m, 0, 0, 0), 1);
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 42u);
  }
  EXPECT_TRUE(KillTimer(hwnd, 42));
  // The second kill finds no such timer and says so.
  EXPECT_FALSE(KillTimer(hwnd, 42));
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  DestroyWindow(hwnd);
}

TEST(Windows, TypedTextBecomesKeysThatTranslateIntoCharacters) {
  HWND hwnd = MakeWindow("keys");
  Drain(0);
  // The line feed is typed as the Enter key, whose character is a carriage return. The last
  // character is a single byte above 127 and must arrive unchanged.
  ASSERT_TRUE(InjectText(hwnd, "aB!\n\xE9"));
  std::string chars;
  std::vector<uint32_t> sequence;
  Message m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    sequence.push_back(m.message);
    // Turns a key-down into a WM_CHAR that is taken before the key-up already waiting, and leaves
    // other messages alone. Without it no characters would come.
    TranslateMessage(m);
    if (m.message == WM_CHAR) chars += static_cast<char>(m.wParam);
  }
  EXPECT_EQ(chars, "aB!\r\xE9");
  // The character comes between its key's down and up.
  ASSERT_GE(sequence.size(), 3u);
  EXPECT_EQ(sequence[0], WM_KEYDOWN);
  EXPECT_EQ(sequence[1], WM_CHAR);
  EXPECT_EQ(sequence[2], WM_KEYUP);
  DestroyWindow(hwnd);
}

TEST(Windows, ThreadMessagesReachGetMessageAndQuitEndsTheLoop) {
  Event ready(true, false);
  std::atomic<uint64_t> seen{0};
  auto thread = Thread::Start([&]() -> uint32_t {
    Message m;
    PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);  // makes the queue
    ready.Set();
    while (GetMessage(&m, 0, 0, 0) > 0) seen += m.wParam;
    // GetMessage answers 0 for WM_QUIT but still fills in the message, so its wParam, 77, becomes
    // the exit code. It is not added to seen, which stays at 5.
    return static_cast<uint32_t>(m.wParam);
  });
  WaitFor(ready, kInfinite);
  EXPECT_TRUE(PostThreadMessage(thread->Id(), WM_USER, 5, 0));
  EXPECT_TRUE(PostThreadMessage(thread->Id(), WM_QUIT, 77, 0));
  EXPECT_EQ(WaitFor(*thread, 10000), kWaitObject0);
  EXPECT_EQ(thread->ExitCode(), 77u);
  EXPECT_EQ(seen.load(), 5u);
  // The thread has ended, and its id no longer names a queue to post to.
  EXPECT_FALSE(PostThreadMessage(thread->Id(), WM_USER, 5, 0));
  EXPECT_EQ(GetLastError(), kErrorInvalidThreadId);
}

namespace {
// Counted on the window's thread and read on the test's, hence atomic.
std::atomic<int> handledPosts{0};
std::atomic<int> handledTimers{0};

LRESULT CountingProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) ++handledPosts;
  if (message == WM_TIMER) {
    // Stops the timer at its first firing, so that each SetTimer adds exactly one to the count.
    KillTimer(hwnd, wParam);
    ++handledTimers;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}
}  // namespace

TEST(Windows, AThreadWithNewsIsNotIdleUntilItHandledThem) {
  // The test kit's "idle" must not answer in the moment between a waiting thread's wake-up
  // (a post, or its timer's time) and its taking the message; many rounds give that moment
  // many chances to show.
  RegisterClass(WindowClass{"Counting", CountingProc, 0});
  HWND hwnd = 0;
  auto thread = StartWindowThread("Counting", "counting", hwnd);
  ASSERT_NE(hwnd, 0u);
  // Lets the test watch the other thread's queue from outside.
  auto queue = QueueOfThread(thread->Id());
  ASSERT_TRUE(queue);
  handledPosts = 0;
  for (int round = 1; round <= 10000; ++round) {
    ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
    // Spins without sleeping, to ask as close to the wake-up as it can. An answer of idle given
    // too early would show as a count of round - 1 below.
    while (!queue->IsIdleUiThread()) {
    }
    ASSERT_EQ(handledPosts.load(), round);
  }
  handledTimers = 0;
  for (int round = 1; round <= 50; ++round) {
    SetTimer(hwnd, 1, 10);
    // Until the timer is due the thread is rightly idle; from then on, only once it fired.
    if (auto due = queue->NextTimerDue()) {
      // Waits out the time in which idle would be a true answer with the timer not yet fired. If
      // no due time is found, the timer has fired already and there is nothing to wait for.
      while (MessageQueue::Clock::now() < *due) {
      }
    }
    while (!queue->IsIdleUiThread()) {
    }
    ASSERT_EQ(handledTimers.load(), round);
  }
  PostMessage(hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitFor(*thread, 10000), kWaitObject0);
}

namespace {
// The activation messages waiting for the given windows, as "name wParam", in order; every
// other message is taken and dropped.
std::vector<std::string> TakeActivations(const std::vector<std::pair<HWND, std::string>>& names) {
  // WM_NCACTIVATE carries 1 for a window that becomes active and 0 for one that stops being so;
  // "first 0" thus means that the first window lost it.
  std::vector<std::string> seen;
  Message m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
    if (m.message != WM_NCACTIVATE) continue;
    for (const auto& [hwnd, name] : names)
      if (hwnd == m.hwnd) seen.push_back(name + " " + std::to_string(m.wParam));
  }
  return seen;
}

// The point stays at its default, since these steps depend on the window and not on the place in
// it.
MouseInput Mouse(MouseInput::Kind kind, MouseButton button) {
  MouseInput input;
  input.kind = kind;
  input.button = button;
  return input;
}
}  // namespace

// The steps form one story: each starts from the active window the step before left, so they
// cannot be reordered or run alone.
TEST(Windows, ShowingOrPressingOnAWindowActivatesItsTopLevelWindow) {
  HWND first = MakeWindow("first");
  HWND second = MakeWindow("second");
  HWND child = MakeWindow("child", WS_CHILD, second);
  const std::vector<std::pair<HWND, std::string>> names = {{first, "first"}, {second, "second"}, {child, "child"}};
  // Drops what creating the three windows may have left in the queue.
  TakeActivations(names);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> activations;
  } steps[] = {
      {"shown", [&] { ShowWindow(first, SW_SHOW); }, {"first 1"}},
      {"shown without activation", [&] { ShowWindow(second, SW_SHOWNOACTIVATE); }, {}},
      {"the child pressed", [&] { PostMouseInput(child, Mouse(MouseInput::Kind::kPress, MouseButton::kLeft)); },
       {"first 0", "second 1"}},
      {"the active one shown again", [&] { ShowWindow(second, SW_SHOWNORMAL); }, {}},
      {"a key or a move is no activation", [&] {
         // Both inputs go to the window that is not active, where a press would have activated it.
         InjectKey(first, 'A', 'a');
         PostMouseInput(first, Mouse(MouseInput::Kind::kMove, MouseButton::kLeft));
       }, {}},
      {"the active one hidden, another shown", [&] {
         // No "second 0" is expected when the hidden window loses its place, just the message to
         // the window shown next.
         ShowWindow(second, SW_HIDE);
         ShowWindow(first, SW_SHOW);
       }, {"first 1"}},
      {"the active one destroyed, another pressed", [&] {
         // The destroyed window cannot be told that it is no longer active, so one message is
         // expected. The right button activates as the left one does.
         DestroyWindow(first);
         PostMouseInput(second, Mouse(MouseInput::Kind::kPress, MouseButton::kRight));
       }, {"second 1"}},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(TakeActivations(names), step.activations) << step.what;
  }
  // This window was destroyed in the last step, so it cannot be brought to the front.
  EXPECT_FALSE(SetForegroundWindow(first));
  EXPECT_EQ(GetLastError(), kErrorInvalidWindowHandle);
  DestroyWindow(second);
}
