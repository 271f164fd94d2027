// Events, semaphores and mutexes over the wait lock of waitable.cpp.
#include "platform/threads/sync_objects.h"

#include "platform/base/lasterror.h"

namespace platform {

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}

void Event::Set() {
  // The wait lock spans both the change and the wake, so a thread in WaitForAny cannot test the
  // event, miss this Set and then sleep.
  std::lock_guard<std::mutex> lock(WaitLock());
  set_ = true;
  WakeWaiters();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(WaitLock());
  set_ = false;
}

// WaitForAny already holds the wait lock when it calls this; locking that non-recursive mutex
// again would deadlock.
bool Event::IsReady(uint32_t) const { return set_; }

void Event::Claim(uint32_t) {
  if (!manualReset_) set_ = false;
}

Semaphore::Semaphore(int32_t initial, int32_t maximum) : count_(initial), maximum_(maximum) {
  if (maximum < 1 || initial < 0 || initial > maximum) {
    // Zeros make IsValid false and leave an object that no wait can claim and no Release can
    // raise.
    maximum_ = 0;
    count_ = 0;
    SetLastError(kErrorInvalidParameter);
  }
}

bool Semaphore::Release(int32_t count, int32_t* previous) {
  std::lock_guard<std::mutex> lock(WaitLock());
  if (count < 1) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // Compared by subtraction because count_ + count could overflow: with maximum 2 and count 2 the
  // room is 0, so releasing 1 is refused.
  if (count > maximum_ - count_) {
    SetLastError(kErrorTooManyPosts);
    return false;
  }
  if (previous) *previous = count_;
  count_ += count;
  WakeWaiters();
  return true;
}

int32_t Semaphore::Count() const {
  std::lock_guard<std::mutex> lock(WaitLock());
  return count_;
}

bool Semaphore::IsReady(uint32_t) const { return count_ > 0; }

void Semaphore::Claim(uint32_t) { --count_; }

Mutex::Mutex(bool initiallyOwned) {
  if (initiallyOwned) {
    owner_ = CurrentThreadId();
    depth_ = 1;
  }
}

bool Mutex::Release() {
  std::lock_guard<std::mutex> lock(WaitLock());
  // A free mutex has owner 0, so releasing it fails here too and depth_ never drops below zero.
  if (owner_ != CurrentThreadId()) {
    SetLastError(kErrorNotOwner);
    return false;
  }
  if (--depth_ == 0) {
    owner_ = 0;
    WakeWaiters();
  }
  return true;
}

// The owner finds its own mutex ready, so taking it again deepens depth_ instead of blocking.
bool Mutex::IsReady(uint32_t thread) const { return owner_ == 0 || owner_ == thread; }

void Mutex::Claim(uint32_t thread) {
  owner_ = thread;
  ++depth_;
}

}  // namespace platform
