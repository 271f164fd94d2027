// The epoll loop. Each registration has a generation number in the event's data, so an
// event read for an fd that was unwatched (and perhaps reused) since is dropped.
#include "platform/window/event_loop.h"

#include "platform/base/lasterror.h"
#include "platform/threads/thread.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// Runs one thread that waits on epoll and calls the handler registered for each ready fd, while
// other threads add, change and remove registrations. Two locks divide the work: `mutex` guards
// the map of watches, and `running` is held around each handler call. The loop takes `running`
// first and `mutex` inside it, so code holding `mutex` must not wait for `running`; UnwatchFd lets
// go of the one before it takes the other.
struct Watch {
  uint32_t generation;
  std::shared_ptr<FdHandler> handler;
};

struct Loop {
  int epoll = -1;
  std::mutex mutex;
  std::unordered_map<int, Watch> watches;
  uint32_t nextGeneration = 1;
  uint32_t threadId = 0;
  // Held while a handler runs, so UnwatchFd from another thread can wait for it.
  std::mutex running;
};

// Generation 3 and fd 5 give 0x0000000300000005. The fd is made unsigned first, so it can't spill
// into the upper half.
uint64_t EventData(int fd, uint32_t generation) {
  return (static_cast<uint64_t>(generation) << 32) | static_cast<uint32_t>(fd);
}

void RunLoop(Loop* loop) {
  epoll_event events[64];
  for (;;) {
    int n = epoll_wait(loop->epoll, events, 64, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < n; ++i) {
      int fd = static_cast<int>(events[i].data.u64 & 0xFFFFFFFF);
      uint32_t generation = static_cast<uint32_t>(events[i].data.u64 >> 32);
      // Taken before the lookup: once UnwatchFd has erased an entry, the loop either misses it or
      // already holds this lock, and the wait there covers it.
      std::unique_lock<std::mutex> running(loop->running);
      std::shared_ptr<FdHandler> handler;
      {
        std::lock_guard<std::mutex> lock(loop->mutex);
        auto found = loop->watches.find(fd);
        if (found != loop->watches.end() && found->second.generation == generation)
          handler = found->second.handler;
      }
      // Called with `mutex` free, so a handler may itself watch or unwatch. The shared pointer
      // keeps the handler alive if it removes its own entry.
      if (handler) (*handler)(events[i].events);
    }
  }
}

// Made once and never destroyed: the thread uses it until the process ends.
Loop* TheLoop() {
  static Loop* loop = [] {
    Loop* made = new Loop();
    made->epoll = epoll_create1(EPOLL_CLOEXEC);
    auto thread = Thread::Start([made]() -> uint32_t {
      RunLoop(made);
      return 0;
    });
    made->threadId = thread->Id();
    return made;
  }();
  return loop;
}

}  // namespace

bool WatchFd(int fd, uint32_t epollEvents, FdHandler handler) {
  Loop* loop = TheLoop();
  std::lock_guard<std::mutex> lock(loop->mutex);
  uint32_t generation = loop->nextGeneration++;
  epoll_event event = {};
  event.events = epollEvents;
  event.data.u64 = EventData(fd, generation);
  // A known fd is modified in place, and its new generation makes events already read for the old
  // handler stale.
  bool known = loop->watches.count(fd) > 0;
  if (epoll_ctl(loop->epoll, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event) != 0) {
    SetLastSocketError(errno);
    return false;
  }
  loop->watches[fd] = Watch{generation, std::make_shared<FdHandler>(std::move(handler))};
  return true;
}

bool ChangeFdEvents(int fd, uint32_t epollEvents) {
  Loop* loop = TheLoop();
  std::lock_guard<std::mutex> lock(loop->mutex);
  auto found = loop->watches.find(fd);
  if (found == loop->watches.end()) return false;
  epoll_event event = {};
  event.events = epollEvents;
  // The generation stays the same, so events already read still reach the handler.
  event.data.u64 = EventData(fd, found->second.generation);
  return epoll_ctl(loop->epoll, EPOLL_CTL_MOD, fd, &event) == 0;
}

void UnwatchFd(int fd) {
  Loop* loop = TheLoop();
  {
    std::lock_guard<std::mutex> lock(loop->mutex);
    if (loop->watches.erase(fd) == 0) return;
    epoll_ctl(loop->epoll, EPOLL_CTL_DEL, fd, nullptr);
  }
  // On the loop thread the handler itself is holding `running`, so waiting here would deadlock.
  if (CurrentThreadId() != loop->threadId) std::lock_guard<std::mutex> wait(loop->running);
}

}  // namespace platform
