// Events, semaphores and mutexes: the in-process synchronisation objects, each a waitable.
#pragma once
#include "platform/threads/waitable.h"

#include <cstdint>

namespace platform {

constexpr uint32_t kErrorTooManyPosts = 298;

// A manual-reset event stays set until reset; an auto-reset event wakes one waiter and
// resets itself as that waiter claims it.
class Event : public Waitable {
 public:
  Event(bool manualReset, bool initiallySet);
  void Set();
  void Reset();

 protected:
  bool IsReady(uint32_t thread) const override;
  void Claim(uint32_t thread) override;

 private:
  const bool manualReset_;
  bool set_;
};

// A counting semaphore with a maximum count.
class Semaphore : public Waitable {
 public:
  // Fails (IsValid false, last error 87) when initial > maximum, or maximum < 1.
  Semaphore(int32_t initial, int32_t maximum);
  bool IsValid() const { return maximum_ > 0; }
  // Adds `count`; fails with last error 298 (count unchanged) when it would pass the
  // maximum, with 87 when count < 1. `previous`, when given, receives the count before.
  bool Release(int32_t count = 1, int32_t* previous = nullptr);
  // The free units, read in one step without taking or giving any.
  int32_t Count() const;

 protected:
  bool IsReady(uint32_t thread) const override;
  void Claim(uint32_t thread) override;

 private:
  int32_t count_;
  int32_t maximum_;
};

// A mutex owned by a thread; its owner may take it again and must release it as often.
class Mutex : public Waitable {
 public:
  explicit Mutex(bool initiallyOwned);
  // Fails with last error 288 when the calling thread does not own it.
  bool Release();

 protected:
  bool IsReady(uint32_t thread) const override;
  void Claim(uint32_t thread) override;

 private:
  uint32_t owner_ = 0;
  uint32_t depth_ = 0;
};

}  // namespace platform
