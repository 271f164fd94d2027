// Message queues; every state change happens under the wait lock, so a queue can stand in
// a wait-for-any beside events and semaphores.
#include "platform/window/message_queue.h"

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"

#include <algorithm>
#include <atomic>
#include <map>

namespace platform {

// The result is stored before the event is set, so a sender woken by it reads the finished value.
// With a reply function the event is not set at all; the answer goes to that function, on the
// thread that calls this.
void SentMessage::Answer(LRESULT value) {
  result = value;
  if (reply) {
    reply(value);
  } else {
    answered.Set();
  }
}

// A zero window lets all targets through, kThreadMessagesOnly just those without a window. The
// range includes both ends, and 0 to 0 means no range at all.
bool MessageFilter::Matches(HWND target, uint32_t message) const {
  if (hwnd == kThreadMessagesOnly && target != 0) return false;
  if (hwnd != 0 && hwnd != kThreadMessagesOnly && target != hwnd) return false;
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

namespace {

struct Registry {
  std::mutex mutex;
  // Weak pointers, so that the registry does not keep a queue alive after its thread; whoever
  // looks one up must expect null.
  std::map<uint32_t, std::weak_ptr<MessageQueue>> queues;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

// Atomic because a thread that is ending may read it while another sets it.
std::atomic<void (*)(uint32_t)> threadEndHook{nullptr};

// Ends the queue with its thread.
struct QueueHolder {
  std::shared_ptr<MessageQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    // The queue ends first, so senders are answered before anything else. The hook then runs while
    // the thread is still registered and without the registry's lock, so it can still look the
    // queue up.
    queue->End();
    if (auto hook = threadEndHook.load()) hook(queue->thread());
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    TheRegistry().queues.erase(queue->thread());
  }
};

}  // namespace

// Needs the wait lock held. The flag stays set until Look or Claim clears it, so news that comes
// between a look and the wait is not lost.
void MessageQueue::Wake() {
  woken_ = true;
  WakeWaiters();
}

bool MessageQueue::Post(const Message& message, bool input) {
  std::lock_guard<std::mutex> lock(WaitLock());
  if (ended_) {
    SetLastError(kErrorInvalidThreadId);
    return false;
  }
  auto& list = input ? input_ : posted_;
  // Posted messages and input are limited separately, so a flood of one does not shut out the
  // other.
  if (list.size() >= kMaxPosted) {
    SetLastError(kErrorNotEnoughQuota);
    return false;
  }
  list.push_back(message);
  // Replaces whatever time the caller's message carried.
  list.back().time = GetTickCount();
  Wake();
  return true;
}

// Sent messages have no limit on their number. After false the queue does not hold the message and
// will not answer it, so the sender must not wait for it.
bool MessageQueue::Send(std::shared_ptr<SentMessage> message) {
  {
    std::lock_guard<std::mutex> lock(WaitLock());
    if (!ended_) {
      sent_.push_back(std::move(message));
      Wake();
      return true;
    }
  }
  SetLastError(kErrorInvalidThreadId);
  return false;
}

// Quitting is a flag, not a queued message: Look reports it only after the posted messages and
// input that match. A second call before it is taken just replaces the exit code.
void MessageQueue::PostQuit(int32_t exitCode) {
  std::lock_guard<std::mutex> lock(WaitLock());
  quit_ = true;
  quitCode_ = exitCode;
  Wake();
}

void MessageQueue::Invalidate(HWND hwnd, const Rect* area, const Rect& whole, bool erase) {
  std::lock_guard<std::mutex> lock(WaitLock());
  // A null area means the whole window. What lies outside the window is cut off, and if nothing is
  // left no paint is noted.
  Rect added = IntersectRects(area ? *area : whole, whole);
  if (added.IsEmpty()) return;
  auto found = std::find_if(paints_.begin(), paints_.end(), [hwnd](const Paint& p) { return p.hwnd == hwnd; });
  if (found == paints_.end()) {
    paints_.push_back(Paint{hwnd, added, erase});
  } else {
    // A window has one entry at most, which grows to take in the new area. Once some part asked
    // for erasing, the request stays until the paint is taken.
    found->area = UnionRects(found->area, added);
    found->erase = found->erase || erase;
  }
  Wake();
}

void MessageQueue::Validate(HWND hwnd, const Rect* area) {
  std::lock_guard<std::mutex> lock(WaitLock());
  // The pending area is dropped only when the given one covers all of it; a partial overlap leaves
  // it whole, as an entry is a single rectangle.
  std::erase_if(paints_, [&](const Paint& p) { return p.hwnd == hwnd && (!area || RectCovers(*area, p.area)); });
}

void MessageQueue::OffsetPaint(HWND hwnd, int32_t dx, int32_t dy, const Rect& whole) {
  std::lock_guard<std::mutex> lock(WaitLock());
  for (auto it = paints_.begin(); it != paints_.end(); ++it) {
    if (it->hwnd != hwnd) continue;
    // The area moves along and is cut to the window: 0 to 50 moved by -30 becomes 0 to 20, while
    // moved by -60 it ends at -10 and is dropped.
    Rect moved{std::max(it->area.left + dx, whole.left), std::max(it->area.top + dy, whole.top),
               std::min(it->area.right + dx, whole.right), std::min(it->area.bottom + dy, whole.bottom)};
    if (moved.left >= moved.right || moved.top >= moved.bottom) paints_.erase(it);
    else it->area = moved;
    // Leaving here is also needed because erase has made the iterator invalid.
    return;
  }
}

// Taking the entry away is what stops Look from reporting WM_PAINT again. The erase flag is
// written only when there is something to paint.
std::optional<Rect> MessageQueue::TakePaint(HWND hwnd, bool* erase) {
  std::lock_guard<std::mutex> lock(WaitLock());
  auto found = std::find_if(paints_.begin(), paints_.end(), [hwnd](const Paint& p) { return p.hwnd == hwnd; });
  if (found == paints_.end()) return std::nullopt;
  Rect area = found->area;
  *erase = found->erase;
  paints_.erase(found);
  return area;
}

std::optional<Rect> MessageQueue::PaintArea(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(WaitLock());
  for (const Paint& p : paints_) {
    if (p.hwnd == hwnd) return p.area;
  }
  return std::nullopt;
}

void MessageQueue::SetTimer(HWND hwnd, uint64_t id, uint32_t intervalMs) {
  std::lock_guard<std::mutex> lock(WaitLock());
  // Windows raises intervals below 10 ms to 10 ms.
  intervalMs = std::max<uint32_t>(intervalMs, 10);
  Clock::time_point due = Clock::now() + std::chrono::milliseconds(intervalMs);
  for (Timer& t : timers_) {
    // A timer is known by window and id together; setting it again restarts it with the new
    // interval instead of adding a second one.
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = intervalMs;
      t.due = due;
      Wake();
      return;
    }
  }
  timers_.push_back(Timer{hwnd, id, intervalMs, due});
  // Wakes the thread because it may be waiting for a later timer and has to work out its time
  // anew.
  Wake();
}

bool MessageQueue::KillTimer(HWND hwnd, uint64_t id) {
  std::lock_guard<std::mutex> lock(WaitLock());
  return std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) > 0;
}

bool MessageQueue::FireTimer(HWND hwnd, uint64_t id) {
  std::lock_guard<std::mutex> lock(WaitLock());
  for (Timer& t : timers_) {
    if (t.hwnd == hwnd && t.id == id) {
      // Only moves the due time to now; the WM_TIMER itself comes from the next Look that gets as
      // far as the timers.
      t.due = Clock::now();
      Wake();
      return true;
    }
  }
  return false;
}

void MessageQueue::ForgetWindow(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(WaitLock());
    std::erase_if(paints_, [hwnd](const Paint& p) { return p.hwnd == hwnd; });
    std::erase_if(timers_, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
  }
  // Called after the block has released the lock, since AnswerSentTo takes it again. Messages
  // already posted to the window stay in the queue.
  AnswerSentTo(hwnd);
}

void MessageQueue::AnswerSentTo(HWND hwnd) {
  std::vector<std::shared_ptr<SentMessage>> unanswered;
  {
    std::lock_guard<std::mutex> lock(WaitLock());
    for (auto it = sent_.begin(); it != sent_.end();) {
      if ((*it)->hwnd != hwnd) {
        ++it;
        continue;
      }
      unanswered.push_back(*it);
      it = sent_.erase(it);
    }
  }
  // Answered without the lock, because a reply function may run code that comes back to this
  // queue.
  for (auto& message : unanswered) message->Answer(0);
}

void MessageQueue::CountWindow(int delta) {
  std::lock_guard<std::mutex> lock(WaitLock());
  windows_ += delta;
}

std::shared_ptr<SentMessage> MessageQueue::TakeSent() {
  std::lock_guard<std::mutex> lock(WaitLock());
  if (sent_.empty()) return nullptr;
  // The oldest first. It leaves the queue here, so neither End nor AnswerSentTo will answer it any
  // more; that falls to the caller.
  auto message = sent_.front();
  sent_.pop_front();
  return message;
}

MessageQueue::Found MessageQueue::Look(const MessageFilter& filter, bool remove, Message* out,
                                       std::optional<Clock::time_point>* nextTimer) {
  std::lock_guard<std::mutex> lock(WaitLock());
  // Cleared before looking, under the lock: whatever arrives after this look sets it again and
  // ends the next wait at once.
  woken_ = false;
  // Sent messages go before everything else and no filter holds them back. The caller fetches them
  // with TakeSent, and the output message is not filled.
  if (!sent_.empty()) return Found::kSentWaiting;
  // Posted messages come before input, each list from its oldest message on.
  for (auto* list : {&posted_, &input_}) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if (!filter.Matches(it->hwnd, it->message)) continue;
      *out = *it;
      if (remove) list->erase(it);
      return Found::kMessage;
    }
  }
  // The filter is not asked, so a loop that looks for a few messages only still learns that it
  // should quit.
  if (quit_) {
    *out = Message{0, WM_QUIT, static_cast<WPARAM>(static_cast<int64_t>(quitCode_)), 0, GetTickCount()};
    if (remove) quit_ = false;
    return Found::kMessage;
  }
  // The entry stays even when the message is removed, so WM_PAINT comes back until TakePaint or
  // Validate clears it.
  for (const Paint& p : paints_) {
    if (filter.Matches(p.hwnd, WM_PAINT)) {
      *out = Message{p.hwnd, WM_PAINT, 0, 0, GetTickCount()};
      return Found::kMessage;
    }
  }
  Clock::time_point now = Clock::now();
  // Written only when the search gets this far; on an earlier return the caller's value is left as
  // it was.
  nextTimer->reset();
  for (Timer& t : timers_) {
    if (!filter.Matches(t.hwnd, WM_TIMER)) continue;
    if (t.due <= now) {
      *out = Message{t.hwnd, WM_TIMER, t.id, 0, GetTickCount()};
      // Counted from now, not from the old due time, so missed ticks are not made up: a 100 ms
      // timer due at 1000 and taken at 1350 fires once and is next due at 1450.
      if (remove) t.due = now + std::chrono::milliseconds(t.interval);
      return Found::kMessage;
    }
    // The earliest of the matching timers still to come, which tells the caller how long it may
    // wait.
    if (!*nextTimer || t.due < **nextTimer) *nextTimer = t.due;
  }
  return Found::kNothing;
}

std::optional<MessageQueue::Clock::time_point> MessageQueue::NextTimerDue() const {
  std::lock_guard<std::mutex> lock(WaitLock());
  std::optional<Clock::time_point> next;
  for (const Timer& t : timers_) {
    if (!next || t.due < *next) next = t.due;
  }
  return next;
}

void MessageQueue::WaitForNews(std::optional<Clock::time_point> until) {
  {
    std::lock_guard<std::mutex> lock(WaitLock());
    waiting_ = true;
    waitUntil_ = until;
  }
  uint32_t timeout = kInfinite;
  if (until) {
    // The cast drops fractions, so one is added to keep from waking too early: 4.6 ms left gives
    // 4, then 5.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count() + 1;
    // A time already past becomes 0, and a very long one stays below kInfinite, which would mean
    // waiting without end.
    timeout = static_cast<uint32_t>(std::clamp<int64_t>(left, 0, kInfinite - 1));
  }
  WaitFor(*this, timeout);
  std::lock_guard<std::mutex> lock(WaitLock());
  // Needed for a wait that ran out of time, where no news was claimed to clear the flag.
  waiting_ = false;
}

void MessageQueue::End() {
  std::deque<std::shared_ptr<SentMessage>> unanswered;
  {
    std::lock_guard<std::mutex> lock(WaitLock());
    // The mark is set and the list emptied under one hold of the lock, so a Send comes either
    // before, and is answered below, or after, and is refused.
    ended_ = true;
    unanswered.swap(sent_);
  }
  for (auto& message : unanswered) message->Answer(0);
}

bool MessageQueue::IsIdleUiThread() const {
  std::lock_guard<std::mutex> lock(WaitLock());
  // Once its wait's time has come, the thread is about to handle a timer.
  bool timeUp = waitUntil_ && Clock::now() >= *waitUntil_;
  // The posted lists need no look of their own: a post sets the woken flag, which rules out
  // idleness until the thread has taken the news.
  return waiting_ && !woken_ && !timeUp && sent_.empty();
}

bool MessageQueue::OwnsWindows() const {
  std::lock_guard<std::mutex> lock(WaitLock());
  return windows_ > 0;
}

bool MessageQueue::IsReady(uint32_t) const { return woken_; }

// The waiter is awake from here on: it stops counting as idle under the same hold of the
// lock that takes the news, not later, when it would already be handling them.
void MessageQueue::Claim(uint32_t) {
  woken_ = false;
  waiting_ = false;
}

void SetThreadEndHook(void (*hook)(uint32_t thread)) { threadEndHook = hook; }

std::shared_ptr<MessageQueue> CurrentQueue() {
  // The holder belongs to the thread, so its destructor ends the queue when the thread finishes.
  // The queue is made on the first call, and until then QueueOfThread answers null.
  thread_local QueueHolder holder;
  if (!holder.queue) {
    holder.queue = std::make_shared<MessageQueue>(CurrentThreadId());
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    TheRegistry().queues[holder.queue->thread()] = holder.queue;
  }
  return holder.queue;
}

std::shared_ptr<MessageQueue> QueueOfThread(uint32_t thread) {
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  auto found = TheRegistry().queues.find(thread);
  return found == TheRegistry().queues.end() ? nullptr : found->second.lock();
}

bool AllUiThreadsIdle() {
  std::vector<std::shared_ptr<MessageQueue>> queues;
  {
    // The queues are gathered first and asked after the registry's lock is released, so it is
    // never held together with a queue's wait lock.
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    for (auto& [thread, weak] : TheRegistry().queues) {
      if (auto queue = weak.lock()) queues.push_back(queue);
    }
  }
  // Threads without windows do not count, and with no queues at all the answer is true. The queues
  // are asked one after another, so this is no single moment's picture.
  return std::all_of(queues.begin(), queues.end(), [](const std::shared_ptr<MessageQueue>& q) {
    return !q->OwnsWindows() || q->IsIdleUiThread();
  });
}

}  // namespace platform
