// A value each thread has for itself (its focus window, its mouse capture, its cursor), kept
// for the whole process so that any thread can read another thread's.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

template <typename T>
class PerThread {
 public:
  // Sets the thread's value; answers the one before (T{} when it had none).
  T Exchange(uint32_t thread, T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(values_[thread], value);
  }
  T Get(uint32_t thread) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = values_.find(thread);
    return found == values_.end() ? T{} : found->second;
  }
  // Forgets the thread's value; answers it.
  T Take(uint32_t thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = values_.find(thread);
    if (found == values_.end()) return T{};
    T value = found->second;
    values_.erase(found);
    return value;
  }

 private:
  mutable std::mutex mutex_;
  std::map<uint32_t, T> values_;
};

}  // namespace platform
