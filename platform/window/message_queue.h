// A thread's message queue: messages sent to it and not yet handled, posted messages, input
// (keys and mouse), the quit flag, windows waiting for paint, and timers. Retrieval follows
// Windows' order: sent messages are handled first, then posted, input, quit, paint, timer.
// The queue is a waitable object, ready when something arrived since its owner last looked.
#pragma once
#include "platform/threads/sync_objects.h"
#include "platform/threads/waitable.h"
#include "platform/window/messages.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// A message sent to a window of another thread or process, until its window procedure
// has answered.
struct SentMessage {
  SentMessage(HWND h, uint32_t m, WPARAM w, LPARAM l) : hwnd(h), message(m), wParam(w), lParam(l) {}
  HWND hwnd;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  // Set once answered, for a sender of this process.
  Event answered{true, false};
  // For a sender in another process: called with the result instead.
  std::function<void(LRESULT)> reply;
  void Answer(LRESULT value);
};

struct MessageFilter {
  HWND hwnd = 0;  // 0 any, kThreadMessagesOnly, or one window
  uint32_t first = 0;
  uint32_t last = 0;  // both 0: every message
  bool Matches(HWND target, uint32_t message) const;
};

class MessageQueue : public Waitable {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxPosted = 10000;

  explicit MessageQueue(uint32_t thread) : thread_(thread) {}
  uint32_t thread() const { return thread_; }

  // From any thread. False (last error 1816 or 1444) when full or its thread has ended.
  bool Post(const Message& message, bool input);
  bool Send(std::shared_ptr<SentMessage> message);
  void PostQuit(int32_t exitCode);

  void Invalidate(HWND hwnd, const Rect* area, const Rect& whole, bool erase);
  void Validate(HWND hwnd, const Rect* area);
  // The area waiting for paint moves with a scrolled picture, kept within `whole`.
  void OffsetPaint(HWND hwnd, int32_t dx, int32_t dy, const Rect& whole);
  // The area waiting for paint and its erase flag, cleared.
  std::optional<Rect> TakePaint(HWND hwnd, bool* erase);
  std::optional<Rect> PaintArea(HWND hwnd) const;

  void SetTimer(HWND hwnd, uint64_t id, uint32_t intervalMs);
  bool KillTimer(HWND hwnd, uint64_t id);
  // Makes a timer due now (the test kit fires timers this way).
  bool FireTimer(HWND hwnd, uint64_t id);

  // Drops the paint and timers of a window being destroyed, and answers what was sent to it.
  void ForgetWindow(HWND hwnd);
  // Answers 0 to the messages sent to a window that is gone and not yet handled: nobody
  // will handle them, and their senders would wait for as long as the thread takes to look
  // at its queue again, which may be never.
  void AnswerSentTo(HWND hwnd);
  void CountWindow(int delta);

  // Owner thread only.
  std::shared_ptr<SentMessage> TakeSent();
  enum class Found { kMessage, kSentWaiting, kNothing };
  // Looks for the next message in Windows' order; `nextTimer` receives the earliest timer.
  Found Look(const MessageFilter& filter, bool remove, Message* out, std::optional<Clock::time_point>* nextTimer);
  // When the earliest timer is due.
  std::optional<Clock::time_point> NextTimerDue() const;
  // Blocks until something arrives or `until` passes.
  void WaitForNews(std::optional<Clock::time_point> until);
  // The thread ended: senders waiting on it get 0.
  void End();

  // Waiting for messages with nothing to do.
  bool IsIdleUiThread() const;
  bool OwnsWindows() const;

 protected:
  bool IsReady(uint32_t thread) const override;
  void Claim(uint32_t thread) override;

 private:
  struct Paint {
    HWND hwnd;
    Rect area;
    bool erase;
  };
  struct Timer {
    HWND hwnd;
    uint64_t id;
    uint32_t interval;
    Clock::time_point due;
  };
  void Wake();

  const uint32_t thread_;
  bool ended_ = false;
  bool woken_ = false;
  bool waiting_ = false;
  std::optional<Clock::time_point> waitUntil_;
  int windows_ = 0;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  std::deque<Message> posted_;
  std::deque<Message> input_;
  bool quit_ = false;
  int32_t quitCode_ = 0;
  std::vector<Paint> paints_;
  std::vector<Timer> timers_;
};

// The calling thread's queue, made on first use.
std::shared_ptr<MessageQueue> CurrentQueue();
// The queue of a live thread of this process, or null.
std::shared_ptr<MessageQueue> QueueOfThread(uint32_t thread);
// Called with the thread id when a thread that has a queue ends.
void SetThreadEndHook(void (*hook)(uint32_t thread));
// True when every thread that owns windows waits for messages with nothing to do.
bool AllUiThreadsIdle();

}  // namespace platform
