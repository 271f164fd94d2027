// Named semaphores and mutexes of the desktop, shared between processes by name.
#pragma once
#include "platform/desktop/named_object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct SyncBlock;

class NamedSemaphore {
 public:
  // Creates the semaphore with its counts, or opens the existing one (whose counts stay);
  // `existed` says which. Fails with last error 87 when initial > maximum or maximum < 1.
  static std::unique_ptr<NamedSemaphore> Create(const std::string& name, int32_t initial,
                                                int32_t maximum, bool* existed);
  static std::unique_ptr<NamedSemaphore> Open(const std::string& name);
  // kWaitObject0 once a unit is taken, kWaitTimeout when `timeoutMs` passed first.
  uint32_t Wait(uint32_t timeoutMs);
  // Adds `count` units; fails with last error 298 when that would pass the maximum.
  bool Release(int32_t count = 1, int32_t* previous = nullptr);
  // The free units, read in one step without taking or giving any.
  int32_t Count();

 private:
  explicit NamedSemaphore(std::unique_ptr<NamedObject> object) : object_(std::move(object)) {}
  SyncBlock* block() const;
  std::unique_ptr<NamedObject> object_;
};

// A mutex owned by one thread at a time, recursively; when its owner ends (thread or
// process, even killed) without releasing it, the next waiter gets it with kWaitAbandoned0.
class NamedMutex {
 public:
  static std::unique_ptr<NamedMutex> Create(const std::string& name, bool initiallyOwned, bool* existed);
  static std::unique_ptr<NamedMutex> Open(const std::string& name);
  // kWaitObject0, kWaitAbandoned0 or kWaitTimeout.
  uint32_t Wait(uint32_t timeoutMs);
  // Fails with last error 288 when the calling thread does not own it.
  bool Release();

 private:
  explicit NamedMutex(std::unique_ptr<NamedObject> object) : object_(std::move(object)) {}
  SyncBlock* block() const;
  std::unique_ptr<NamedObject> object_;
};

}  // namespace platform
