// Named semaphores and mutexes: a block in a named object holding a robust process-shared
// pthread mutex. A semaphore is a counter under that mutex with a process-shared condition
// variable to wait on; a mutex is the robust mutex itself plus its owner and depth.
#include "platform/desktop/named_sync.h"

#include "platform/base/lasterror.h"
#include "platform/threads/sync_objects.h"
#include "platform/threads/waitable.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace platform {

// Lives in shared memory; pthread objects cannot be serialised, so this one block is laid
// in place by the creator and only ever used through these functions.
struct SyncBlock {
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  int32_t count;
  int32_t maximum;
  std::atomic<uint32_t> owner;
  uint32_t depth;
};

namespace {

void InitialiseBlock(uint8_t* memory, int32_t count, int32_t maximum) {
  SyncBlock* block = new (memory) SyncBlock();
  pthread_mutexattr_t mutexAttr;
  pthread_mutexattr_init(&mutexAttr);
  pthread_mutexattr_setpshared(&mutexAttr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&mutexAttr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&block->mutex, &mutexAttr);
  pthread_mutexattr_destroy(&mutexAttr);
  pthread_condattr_t condAttr;
  pthread_condattr_init(&condAttr);
  pthread_condattr_setpshared(&condAttr, PTHREAD_PROCESS_SHARED);
  pthread_condattr_setclock(&condAttr, CLOCK_MONOTONIC);
  pthread_cond_init(&block->changed, &condAttr);
  pthread_condattr_destroy(&condAttr);
  block->count = count;
  block->maximum = maximum;
}

timespec DeadlineAfter(uint32_t ms) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

// Locks the block's mutex; false when the time ran out. Recovers a mutex whose holder
// died: the counter updates under it are single stores, never left half done.
int LockBlock(SyncBlock* block, const timespec* deadline, bool* abandoned) {
  int result = deadline ? pthread_mutex_clocklock(&block->mutex, CLOCK_MONOTONIC, deadline)
                        : pthread_mutex_lock(&block->mutex);
  if (result == EOWNERDEAD) {
    pthread_mutex_consistent(&block->mutex);
    if (abandoned) *abandoned = true;
    result = 0;
  }
  return result;
}

}  // namespace

std::unique_ptr<NamedSemaphore> NamedSemaphore::Create(const std::string& name, int32_t initial,
                                                       int32_t maximum, bool* existed) {
  if (maximum < 1 || initial < 0 || initial > maximum) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  auto object = NamedObject::Create("sem", name, sizeof(SyncBlock), existed,
                                    [=](uint8_t* memory) { InitialiseBlock(memory, initial, maximum); });
  if (!object) return nullptr;
  return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(std::move(object)));
}

std::unique_ptr<NamedSemaphore> NamedSemaphore::Open(const std::string& name) {
  auto object = NamedObject::Open("sem", name);
  if (!object) return nullptr;
  return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(std::move(object)));
}

SyncBlock* NamedSemaphore::block() const { return reinterpret_cast<SyncBlock*>(object_->data()); }

uint32_t NamedSemaphore::Wait(uint32_t timeoutMs) {
  SyncBlock* b = block();
  timespec deadline = DeadlineAfter(timeoutMs);
  const timespec* limit = timeoutMs == kInfinite ? nullptr : &deadline;
  if (LockBlock(b, limit, nullptr) != 0) return kWaitTimeout;
  while (b->count == 0) {
    int r = limit ? pthread_cond_timedwait(&b->changed, &b->mutex, limit)
                  : pthread_cond_wait(&b->changed, &b->mutex);
    if (r == EOWNERDEAD) pthread_mutex_consistent(&b->mutex);
    if (r == ETIMEDOUT && b->count == 0) {
      pthread_mutex_unlock(&b->mutex);
      return kWaitTimeout;
    }
  }
  --b->count;
  pthread_mutex_unlock(&b->mutex);
  return kWaitObject0;
}

bool NamedSemaphore::Release(int32_t count, int32_t* previous) {
  if (count < 1) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  SyncBlock* b = block();
  LockBlock(b, nullptr, nullptr);
  bool fits = count <= b->maximum - b->count;
  if (fits) {
    if (previous) *previous = b->count;
    b->count += count;
    pthread_cond_broadcast(&b->changed);
  }
  pthread_mutex_unlock(&b->mutex);
  if (!fits) SetLastError(kErrorTooManyPosts);
  return fits;
}

int32_t NamedSemaphore::Count() {
  SyncBlock* b = block();
  LockBlock(b, nullptr, nullptr);
  int32_t count = b->count;
  pthread_mutex_unlock(&b->mutex);
  return count;
}

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name, bool initiallyOwned, bool* existed) {
  auto object = NamedObject::Create("mtx", name, sizeof(SyncBlock), existed,
                                    [](uint8_t* memory) { InitialiseBlock(memory, 0, 0); });
  if (!object) return nullptr;
  std::unique_ptr<NamedMutex> mutex(new NamedMutex(std::move(object)));
  // As on Windows, asking to own a mutex that already existed does not take it.
  if (initiallyOwned && !*existed) mutex->Wait(kInfinite);
  return mutex;
}

std::unique_ptr<NamedMutex> NamedMutex::Open(const std::string& name) {
  auto object = NamedObject::Open("mtx", name);
  if (!object) return nullptr;
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(object)));
}

SyncBlock* NamedMutex::block() const { return reinterpret_cast<SyncBlock*>(object_->data()); }

uint32_t NamedMutex::Wait(uint32_t timeoutMs) {
  SyncBlock* b = block();
  const uint32_t self = CurrentThreadId();
  if (b->owner.load() == self) {
    ++b->depth;
    return kWaitObject0;
  }
  timespec deadline = DeadlineAfter(timeoutMs);
  bool abandoned = false;
  if (LockBlock(b, timeoutMs == kInfinite ? nullptr : &deadline, &abandoned) != 0) return kWaitTimeout;
  b->owner.store(self);
  b->depth = 1;
  return abandoned ? kWaitAbandoned0 : kWaitObject0;
}

bool NamedMutex::Release() {
  SyncBlock* b = block();
  if (b->owner.load() != CurrentThreadId()) {
    SetLastError(kErrorNotOwner);
    return false;
  }
  if (--b->depth == 0) {
    b->owner.store(0);
    pthread_mutex_unlock(&b->mutex);
  }
  return true;
}

}  // namespace platform
