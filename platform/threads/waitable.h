// Waitable objects of our own: anything a thread can block on with a time limit, alone or
// together with others (wait-for-any), the way the programs wait on threads, events,
// semaphores, mutexes and their message queues.
#pragma once
#include "platform/base/lasterror.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFF;
constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitAbandoned0 = 0x80;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

struct Waiter;

// Every state change of every waitable happens under one process-wide lock, so a
// wait-for-any sees a consistent picture of all its objects.
class Waitable {
 public:
  Waitable() = default;
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  virtual ~Waitable() = default;

 protected:
  // Both are called with the wait lock held; `thread` is the waiting thread's id.
  virtual bool IsReady(uint32_t thread) const = 0;
  // Claims the object for the waiter: resets an auto-reset event, counts a semaphore down,
  // makes the waiter a mutex's owner.
  virtual void Claim(uint32_t thread) = 0;
  // Wakes the threads waiting on this object; call with the wait lock held after a change.
  void WakeWaiters();

 private:
  friend uint32_t WaitForAny(std::span<Waitable* const>, uint32_t);
  std::vector<Waiter*> waiters_;
};

// The process-wide wait lock, held by the objects for their own state changes.
std::mutex& WaitLock();

// Waits until the object is ready and claims it: kWaitObject0, or kWaitTimeout (258) when
// `timeoutMs` passed first (kInfinite never times out; 0 only tests).
uint32_t WaitFor(Waitable& object, uint32_t timeoutMs);
// Waits until any of the objects is ready and claims the first ready one in the list:
// kWaitObject0 + its index, or kWaitTimeout. An empty list or more than 64 objects fails
// with kWaitFailed and last error 87.
uint32_t WaitForAny(std::span<Waitable* const> objects, uint32_t timeoutMs);

// The calling thread's id: 32 bits, unique on the machine while the thread lives.
uint32_t CurrentThreadId();
// Sleeps the calling thread.
void Sleep(uint32_t ms);

}  // namespace platform
