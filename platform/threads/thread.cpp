// Threads over std::thread, detached: the handle, not the system thread, carries the end.
#include "platform/threads/thread.h"

#include "platform/threads/sync_objects.h"

#include <thread>

namespace platform {

std::shared_ptr<Thread> Thread::Start(std::function<uint32_t()> body) {
  std::shared_ptr<Thread> self(new Thread());
  Event started(true, false);
  std::thread([self, &started, body = std::move(body)]() mutable {
    {
      std::lock_guard<std::mutex> lock(WaitLock());
      self->id_ = CurrentThreadId();
    }
    started.Set();
    uint32_t code = body();
    body = nullptr;
    std::lock_guard<std::mutex> lock(WaitLock());
    self->exitCode_ = code;
    self->ended_ = true;
    self->WakeWaiters();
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
