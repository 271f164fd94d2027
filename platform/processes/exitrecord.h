// Exit codes beyond Linux's 8 bits: our programs record their 32-bit exit code in the
// desktop folder just before they exit, and the parent reads it there after reaping the
// child. A record names the process's start time as well as its id, so a record left by an
// earlier process with the same id is never taken for a later one's.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace platform {

// The start time of a live (or not yet reaped) process, in clock ticks since boot.
std::optional<uint64_t> ProcessStartTime(pid_t pid);

void WriteExitRecord(pid_t pid, uint64_t start_time, int32_t code);
// Reads and removes the record of the process; nullopt when there is none for it.
std::optional<int32_t> TakeExitRecord(pid_t pid, uint64_t start_time);

}  // namespace platform
