// Waiting until another program of the desktop is ready for input: every thread of it that
// owns windows waits for messages, as its control socket's "idle" judges it.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

// True once the process with this id serves its control socket and answers that it is idle;
// false when `ended` says the process has ended first, or after timeoutMs (negative: no
// limit) with last error 258.
bool WaitForInputIdle(int32_t pid, int32_t timeoutMs, const std::function<bool()>& ended);

}  // namespace platform
