// Threads over std::thread, detached: the handle, not the system thread, carries the end.
#include "platform/threads/thread.h"

#include "platform/threads/sync_objects.h"

#include <thread>

namespace platform {

// Made first on each thread, so it is destroyed last: the thread counts as ended only
// after everything else it kept (its message queue above all) has been cleaned up.
struct Thread::EndSignal {
  std::shared_ptr<Thread> thread;
  uint32_t exitCode = 0;
  ~EndSignal() {
    if (thread) thread->Finish(exitCode);
  }
};

void Thread::Finish(uint32_t exitCode) {
  std::lock_guard<std::mutex> lock(WaitLock());
  exitCode_ = exitCode;
  ended_ = true;
  WakeWaiters();
}

std::shared_ptr<Thread> Thread::Start(std::function<uint32_t()> body) {
  std::shared_ptr<Thread> self(new Thread());
  Event started(true, false);
  std::thread([self, &started, body = std::move(body)]() mutable {
    thread_local EndSignal endSignal;
    endSignal.thread = self;
    {
      std::lock_guard<std::mutex> lock(WaitLock());
      self->id_ = CurrentThreadId();
    }
    started.Set();
    endSignal.exitCode = body();
    body = nullptr;
  }).detach();
  WaitFor(started, kInfinite);
  return self;
}

uint32_t Thread::ExitCode() const {
  std::lock_guard<std::mutex> lock(WaitLock());
  return exitCode_;
}

bool Thread::IsReady(uint32_t) const { return ended_; }

}  // namespace platform
