/*
 * Runs threads, events, semaphores and mutexes through the public wait calls, using real threads
 * and real time limits. A wait with time 0 returns at once but still claims an object that is
 * ready, so such checks also change the state the next line sees. Worker threads capture the
 * test's locals by reference, so each test that starts one waits for it to end before those locals
 * go away. Results pass back through exit codes, atomics and the objects themselves.
 */
#include "platform/base/lasterror.h"
#include "platform/threads/sync_objects.h"
#include "platform/threads/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace platform;

TEST(Threads, ExitCodeIsKeptWholeAndReadyAfterEnd) {
  // This event holds the thread inside its body, so the checks for a running thread cannot race
  // with its end.
  Event go(true, false);
  auto thread = Thread::Start([&go]() -> uint32_t {
    WaitFor(go, kInfinite);
    return 0xFFFFFFFF;
  });
  EXPECT_NE(thread->Id(), 0u);
  EXPECT_NE(thread->Id(), CurrentThreadId());
  EXPECT_EQ(thread->ExitCode(), kStillActive);
  EXPECT_EQ(WaitFor(*thread, 0), kWaitTimeout);
  go.Set();
  EXPECT_EQ(WaitFor(*thread, kInfinite), kWaitObject0);
  EXPECT_EQ(thread->ExitCode(), 0xFFFFFFFFu);
}

TEST(Threads, TimedWaitTimesOutAfterItsTime) {
  Event never(true, false);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitFor(never, 50), kWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(Threads, WaitForAnyClaimsTheFirstReadyObject) {
  Event unset(true, false);
  Semaphore one(1, 5);
  Event set(true, true);
  Waitable* list[] = {&unset, &one, &set};
  EXPECT_EQ(WaitForAny(list, 0), kWaitObject0 + 1);  // claims the semaphore's unit
  EXPECT_EQ(WaitForAny(list, 0), kWaitObject0 + 2);  // manual event stays set
  EXPECT_EQ(WaitForAny(list, 0), kWaitObject0 + 2);
  EXPECT_EQ(WaitForAny(std::span<Waitable* const>(), 0), kWaitFailed);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST(Threads, WaitForAnyWakesWhenAnotherThreadSignals) {
  Event a(false, false);
  Event b(false, false);
  auto thread = Thread::Start([&b]() -> uint32_t {
    Sleep(20);
    b.Set();
    return 0;
  });
  Waitable* list[] = {&a, &b};
  // Holds in either order: if b is set before the wait begins, the first look finds it, otherwise
  // Set wakes the sleeping thread.
  EXPECT_EQ(WaitForAny(list, 5000), kWaitObject0 + 1);
  EXPECT_EQ(WaitFor(b, 0), kWaitTimeout);  // auto-reset: the claim reset it
  WaitFor(*thread, kInfinite);
}

TEST(Threads, SemaphoreKeepsItsMaximum) {
  Semaphore sem(1, 2);
  // No semaphore count can be -1, so reading 1 afterwards proves that Release wrote the old count.
  int32_t previous = -1;
  EXPECT_TRUE(sem.Release(1, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(sem.Release(1));
  EXPECT_EQ(GetLastError(), kErrorTooManyPosts);
  EXPECT_EQ(sem.Count(), 2) << "a refused release leaves the count at its maximum";
  EXPECT_EQ(WaitFor(sem, 0), kWaitObject0);
  EXPECT_EQ(sem.Count(), 1);
  EXPECT_EQ(WaitFor(sem, 0), kWaitObject0);
  EXPECT_EQ(WaitFor(sem, 0), kWaitTimeout);
  EXPECT_EQ(sem.Count(), 0);
  EXPECT_FALSE(Semaphore(3, 2).IsValid());
}

TEST(Threads, MutexIsRecursiveAndOwned) {
  Mutex mutex(false);
  ASSERT_EQ(WaitFor(mutex, 0), kWaitObject0);
  ASSERT_EQ(WaitFor(mutex, 0), kWaitObject0);
  std::atomic<uint32_t> otherWait{0};
  // Both start at the value the first probe must not leave, so the checks fail if the other thread
  // never stored its results.
  std::atomic<bool> otherRelease{true};
  auto probe = [&] {
    auto t = Thread::Start([&]() -> uint32_t {
      otherRelease = mutex.Release();
      otherWait = WaitFor(mutex, 0);
      if (otherWait == kWaitObject0) mutex.Release();
      return 0;
    });
    WaitFor(*t, kInfinite);
  };
  probe();
  EXPECT_FALSE(otherRelease);
  EXPECT_EQ(otherWait, kWaitTimeout);
  EXPECT_TRUE(mutex.Release());
  probe();
  EXPECT_EQ(otherWait, kWaitTimeout);  // still held once
  EXPECT_TRUE(mutex.Release());
  probe();
  EXPECT_EQ(otherWait, kWaitObject0);
}

TEST(Threads, AutoResetEventReleasesOneWaiterPerSet) {
  Event event(false, false);
  std::atomic<int> woken{0};
  auto waiter = [&]() -> uint32_t {
    if (WaitFor(event, 2000) == kWaitObject0) ++woken;
    return 0;
  };
  auto t1 = Thread::Start(waiter);
  auto t2 = Thread::Start(waiter);
  // This may run before either thread waits; the event then stays set until one of them claims it.
  event.Set();
  Waitable* both[] = {t1.get(), t2.get()};
  // One Set lets one waiter through, so one thread ends and gives index 0 or 1; a timeout or
  // failure is a larger number. The count is raised before the thread ends, so it can be read
  // right after.
  EXPECT_EQ(WaitForAny(both, 5000) < 2, true);
  EXPECT_EQ(woken.load(), 1);
  event.Set();
  WaitFor(*t1, kInfinite);
  WaitFor(*t2, kInfinite);
  EXPECT_EQ(woken.load(), 2);
}
