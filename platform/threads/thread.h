// Threads with 32-bit exit codes; a thread is a waitable object, ready once it has ended.
#pragma once
#include "platform/threads/waitable.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

constexpr uint32_t kStillActive = 259;

class Thread : public Waitable {
 public:
  // Starts `body` on a new thread; its return value becomes the exit code. The thread runs
  // to its end whether or not the caller keeps the handle.
  static std::shared_ptr<Thread> Start(std::function<uint32_t()> body);

  uint32_t Id() const { return id_; }
  // kStillActive (259) while it runs.
  uint32_t ExitCode() const;

 protected:
  bool IsReady(uint32_t thread) const override;
  void Claim(uint32_t) override {}

 private:
  Thread() = default;
  struct EndSignal;
  void Finish(uint32_t exitCode);
  uint32_t id_ = 0;
  bool ended_ = false;
  uint32_t exitCode_ = kStillActive;
};

}  // namespace platform
