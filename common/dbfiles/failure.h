// How the file layer reports what it cannot do: a failed read or write, a damaged record
// or index node, a lock that cannot be taken, a call on a set that is not open. The layer
// hands the failure to the handler its program installed, which ends the program as the
// program ends on any fatal failure; a program that installs none (a server) gets the
// failure thrown, answers the one request it was serving and goes on. A change of the
// files that a thrown failure cuts short is rolled back before the failure leaves the
// layer; one whose program ended is rolled back by the next program that takes the lock.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace dbfiles {

class Failure : public std::runtime_error {
 public:
  static constexpr int32_t kNoSystemError = -1;
  // text: what failed and where; systemError: the system error behind it in the
  // platform's (Windows) numbering, or kNoSystemError.
  explicit Failure(const std::string& text, int32_t systemError = kNoSystemError)
      : std::runtime_error(text), systemError_(systemError) {}
  // The text a user sees: what failed, then the system error's name as the program's own
  // table names it.
  std::string Message(const char* (*errorName)(int32_t)) const {
    return systemError_ == kNoSystemError ? what() : std::string(what()) + " " + errorName(systemError_);
  }
  // The system error behind a failed system call, or kNoSystemError.
  int32_t systemError() const { return systemError_; }

 private:
  int32_t systemError_;
};

// The program's handler never returns into the layer: it ends the program. Installed once,
// before the program's first call into the layer.
using FailureHandler = void (*)(const Failure& failure);
void SetFailureHandler(FailureHandler handler);

// Reports a failure with a printf text: to the program's handler, or else thrown.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a failed system call: the errno becomes the failure's system error (and
// the calling thread's last error).
[[noreturn]] void FailWithErrno(int err, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace dbfiles
