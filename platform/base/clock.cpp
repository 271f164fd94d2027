// The injectable clock: the system's clocks, shifted by a start moment from the
// environment, or stopped by the environment or a test.
#include "platform/base/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string_view>

namespace platform {

namespace {

struct ClockState;
void StartFromEnvironment(ClockState& state);

struct ClockState {
  ClockState() { StartFromEnvironment(*this); }

  std::mutex lock;
  bool fixed = false;            // the time of day stands at fixed_microseconds
  bool ticks_fixed = false;      // the ticks stand at fixed_ticks (a test's FixClock)
  int64_t fixed_microseconds = 0;
  uint64_t fixed_ticks = 0;
  int64_t offset_microseconds = 0;  // added to the system's wall clock (TARVO_CLOCK)
};

int64_t SystemMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

uint64_t SystemTicks() {
  timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// TARVO_CLOCK "YYYY-MM-DD HH:MM:SS" makes the wall clock read that moment now and run on;
// with " stopped" after it every read of the time of day answers that moment, while the
// ticks run on so that waits and timeouts still end. Unset or unreadable: the system's clock.
void StartFromEnvironment(ClockState& state) {
  const char* start = std::getenv("TARVO_CLOCK");
  if (start == nullptr) return;
  std::tm local{};
  int consumed = 0;
  if (std::sscanf(start, "%d-%d-%d %d:%d:%d%n", &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour,
                  &local.tm_min, &local.tm_sec, &consumed) != 6)
    return;
  std::string_view rest(start + consumed);
  bool stopped = rest == " stopped";
  if (!stopped && !rest.empty()) return;
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  std::time_t moment = std::mktime(&local);
  if (moment == static_cast<std::time_t>(-1)) return;
  int64_t microseconds = static_cast<int64_t>(moment) * 1000000;
  if (stopped) {
    state.fixed = true;
    state.fixed_microseconds = microseconds;
  } else {
    state.offset_microseconds = microseconds - SystemMicroseconds();
  }
}

ClockState& State() {
  static ClockState state;
  return state;
}

SystemTime FromTm(const std::tm& tm, int64_t microseconds) {
  SystemTime time;
  time.year = static_cast<uint16_t>(tm.tm_year + 1900);
  time.month = static_cast<uint16_t>(tm.tm_mon + 1);
  time.day_of_week = static_cast<uint16_t>(tm.tm_wday);
  time.day = static_cast<uint16_t>(tm.tm_mday);
  time.hour = static_cast<uint16_t>(tm.tm_hour);
  time.minute = static_cast<uint16_t>(tm.tm_min);
  time.second = static_cast<uint16_t>(tm.tm_sec);
  time.milliseconds = static_cast<uint16_t>(((microseconds % 1000000) + 1000000) % 1000000 / 1000);
  return time;
}

int64_t FloorSeconds(int64_t microseconds) {
  return microseconds >= 0 ? microseconds / 1000000 : -((-microseconds + 999999) / 1000000);
}

}  // namespace

int64_t UnixTimeMicroseconds() {
  ClockState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.fixed ? state.fixed_microseconds : SystemMicroseconds() + state.offset_microseconds;
}

int64_t UnixTime() { return FloorSeconds(UnixTimeMicroseconds()); }

uint64_t GetTickCount64() {
  ClockState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.ticks_fixed ? state.fixed_ticks : SystemTicks();
}

uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

SystemTime LocalTimeOf(int64_t unix_seconds) {
  std::time_t moment = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  localtime_r(&moment, &tm);
  return FromTm(tm, 0);
}

SystemTime UtcTimeOf(int64_t unix_seconds) {
  std::time_t moment = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&moment, &tm);
  return FromTm(tm, 0);
}

SystemTime GetLocalTime() {
  int64_t now = UnixTimeMicroseconds();
  std::time_t moment = static_cast<std::time_t>(FloorSeconds(now));
  std::tm tm{};
  localtime_r(&moment, &tm);
  return FromTm(tm, now);
}

SystemTime GetSystemTime() {
  int64_t now = UnixTimeMicroseconds();
  std::time_t moment = static_cast<std::time_t>(FloorSeconds(now));
  std::tm tm{};
  gmtime_r(&moment, &tm);
  return FromTm(tm, now);
}

void FixClock(int64_t unix_microseconds) {
  ClockState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!state.ticks_fixed) state.fixed_ticks = SystemTicks();
  state.fixed = true;
  state.ticks_fixed = true;
  state.fixed_microseconds = unix_microseconds;
}

void AdvanceClock(int64_t microseconds) {
  ClockState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (state.fixed) state.fixed_microseconds += microseconds;
  if (state.ticks_fixed) state.fixed_ticks += static_cast<uint64_t>(microseconds / 1000);
}

void UseSystemClock() {
  ClockState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.fixed = false;
  state.ticks_fixed = false;
  state.offset_microseconds = 0;
}

}  // namespace platform
