// The one clock of the suite: time of day, ticks and local time all read it, so tests
// can fix the time a program sees. The environment variable TARVO_CLOCK
// ("YYYY-MM-DD HH:MM:SS", local time) starts a process's clock at that moment; it then runs.
// Its stopped form ("YYYY-MM-DD HH:MM:SS stopped") holds the time of day at that moment for
// the whole run, so a whole program's output can be compared to the byte; ticks still run.
#pragma once
#include <cstdint>

namespace platform {

// A calendar time in the shape Windows hands it out; day_of_week 0 is Sunday.
struct SystemTime {
  uint16_t year;
  uint16_t month;
  uint16_t day_of_week;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t milliseconds;
};

// Microseconds since 1970-01-01 00:00 UTC.
int64_t UnixTimeMicroseconds();
// Whole seconds since 1970-01-01 00:00 UTC.
int64_t UnixTime();
// Milliseconds since the system started; the 32-bit form wraps after 49.7 days.
uint64_t GetTickCount64();
uint32_t GetTickCount();
// The clock's present moment as local time and as UTC.
SystemTime GetLocalTime();
SystemTime GetSystemTime();
// A moment (seconds since 1970 UTC) as local time and as UTC.
SystemTime LocalTimeOf(int64_t unix_seconds);
SystemTime UtcTimeOf(int64_t unix_seconds);

// For tests: stop the clock at a moment (microseconds since 1970 UTC), move a stopped
// clock on, and go back to the system's clock.
void FixClock(int64_t unix_microseconds);
void AdvanceClock(int64_t microseconds);
void UseSystemClock();

}  // namespace platform
