// Wait-for-any over our waitable objects: one process-wide lock, one condition variable per
// waiting thread, registered with every object it waits on.
#include "platform/threads/waitable.h"

#include "platform/base/lasterror.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

// One per WaitForAny call, kept on that call's stack; the objects hold plain pointers to it, so it
// must be taken off their lists before the call returns.
struct Waiter {
  std::condition_variable wake;
};

namespace {
constexpr size_t kMaxWaitObjects = 64;
}  // namespace

// A local static is built on first use, so waitables made during static initialisation can already
// lock it.
std::mutex& WaitLock() {
  static std::mutex mutex;
  return mutex;
}

void Waitable::WakeWaiters() {
  // One notify is enough because a Waiter has a single thread; all waiters wake, and those that
  // find nothing ready sleep again.
  for (Waiter* waiter : waiters_) waiter->wake.notify_one();
}

uint32_t WaitFor(Waitable& object, uint32_t timeoutMs) {
  Waitable* one[] = {&object};
  return WaitForAny(one, timeoutMs);
}

uint32_t WaitForAny(std::span<Waitable* const> objects, uint32_t timeoutMs) {
  if (objects.empty() || objects.size() > kMaxWaitObjects) {
    SetLastError(kErrorInvalidParameter);
    return kWaitFailed;
  }
  const uint32_t self = CurrentThreadId();
  // Fixed once, so wakes that bring nothing ready do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(WaitLock());
  Waiter waiter;
  bool registered = false;
  uint32_t result = kWaitTimeout;
  for (;;) {
    // Test and claim happen under one hold of the lock, so no other thread can take the object in
    // between. The lowest index wins.
    auto ready = std::find_if(objects.begin(), objects.end(),
                              [self](Waitable* o) { return o->IsReady(self); });
    if (ready != objects.end()) {
      (*ready)->Claim(self);
      result = kWaitObject0 + static_cast<uint32_t>(ready - objects.begin());
      break;
    }
    // Also ends a timed wait, whose timeout is set to 0 for a final pass.
    if (timeoutMs == 0) break;
    if (!registered) {
      for (Waitable* o : objects) o->waiters_.push_back(&waiter);
      registered = true;
    }
    if (timeoutMs == kInfinite) {
      waiter.wake.wait(lock);
    } else if (waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look: a change may have raced with the time running out.
      timeoutMs = 0;
    }
  }
  if (registered) {
    // The lock is held again here, and erase drops every copy, so an object listed twice is
    // cleared too.
    for (Waitable* o : objects) std::erase(o->waiters_, &waiter);
  }
  return result;
}

uint32_t CurrentThreadId() {
  thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform
