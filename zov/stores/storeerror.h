// How the stores and trees report a failure: every failure goes through StoreFailure or
// StoreSystemFailure, which throw a StoreError. The interpreter's builtins catch it at their
// boundary and end the script with its message through the run-time error routine.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

class StoreError : public std::runtime_error {
 public:
  StoreError(std::string text, bool names_operand, bool has_error, uint32_t error)
      : std::runtime_error(text),
        text_(std::move(text)),
        names_operand_(names_operand),
        has_error_(has_error),
        error_(error) {}

  // The message without the operand's "file line n, " prefix and without the error name.
  const std::string& Text() const { return text_; }
  // True when the message starts with the builtin operand's file and line.
  bool NamesOperand() const { return names_operand_; }
  // True when the message ends with the symbolic name of Error().
  bool HasError() const { return has_error_; }
  uint32_t Error() const { return error_; }

 private:
  std::string text_;
  bool names_operand_;
  bool has_error_;
  uint32_t error_;
};

// A failure with a complete message (printf format).
[[noreturn]] void StoreFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A failure whose message ends with the name of the calling thread's last system error.
[[noreturn]] void StoreSystemFailure(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// A failure whose message, like a builtin's argument errors, follows the operand's file and
// line; with_error appends the last system error's name.
[[noreturn]] void StoreOperandFailure(bool with_error, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A 64-bit number as the 32-bit %d of the original messages shows it.
inline int32_t MessageInt(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}
