// The injectable clock: tests fix it, and a program started with TARVO_CLOCK sees that time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/base/clock.h"

namespace platform {
namespace {

class ClockTest : public ::testing::Test {
 protected:
  // The fixed clock outlives a single test, so it is released after each one, also when an
  // expectation failed.
  void TearDown() override { UseSystemClock(); }
};

// 2026-12-17 01:02:03.456 UTC, a Thursday.
constexpr int64_t kMoment = 1797469323456000;

TEST_F(ClockTest, FixedClockGivesTimeOfDayTicksAndUtc) {
  FixClock(kMoment);
  EXPECT_EQ(UnixTimeMicroseconds(), kMoment);
  EXPECT_EQ(UnixTime(), kMoment / 1000000);
  SystemTime utc = GetSystemTime();
  EXPECT_EQ(utc.year, 2026);
  EXPECT_EQ(utc.month, 12);
  EXPECT_EQ(utc.day, 17);
  EXPECT_EQ(utc.day_of_week, 4);
  EXPECT_EQ(utc.hour, 1);
  EXPECT_EQ(utc.minute, 2);
  EXPECT_EQ(utc.second, 3);
  EXPECT_EQ(utc.milliseconds, 456);
}

TEST_F(ClockTest, FixedClockMovesOnlyWhenAdvanced) {
  FixClock(kMoment);
  // The starting tick count is not assumed; only the difference is checked, and 2500000
  // microseconds must add 2500 milliseconds.
  uint64_t ticks = GetTickCount64();
  EXPECT_EQ(GetTickCount64(), ticks);
  AdvanceClock(2500000);
  EXPECT_EQ(GetTickCount64(), ticks + 2500);
  EXPECT_EQ(UnixTimeMicroseconds(), kMoment + 2500000);
  // The 32-bit count must equal the low 32 bits of the 64-bit one, wrapping where that no longer
  // fits.
  EXPECT_EQ(GetTickCount(), static_cast<uint32_t>(ticks + 2500));
}

TEST_F(ClockTest, LocalTimeFollowsTheTimeZone) {
  FixClock(kMoment);
  std::tm expected{};
  std::time_t seconds = static_cast<std::time_t>(kMoment / 1000000);
  // The C library supplies the expected fields, so the test holds in whatever time zone it runs.
  localtime_r(&seconds, &expected);
  SystemTime local = GetLocalTime();
  EXPECT_EQ(local.year, expected.tm_year + 1900);
  EXPECT_EQ(local.day, expected.tm_mday);
  EXPECT_EQ(local.hour, expected.tm_hour);
  EXPECT_EQ(local.minute, expected.tm_min);
  EXPECT_EQ(local.milliseconds, 456);
  SystemTime of = LocalTimeOf(kMoment / 1000000);
  EXPECT_EQ(of.hour, local.hour);
  // LocalTimeOf is given whole seconds, so no milliseconds can come back.
  EXPECT_EQ(of.milliseconds, 0);
}

TEST_F(ClockTest, MomentsBefore1970) {
  FixClock(-1500000);  // 1969-12-31 23:59:58.500 UTC
  // Seconds round down, not toward zero: -1.5 s is second -2 plus 500 ms, which keeps the
  // milliseconds positive.
  EXPECT_EQ(UnixTime(), -2);
  SystemTime utc = GetSystemTime();
  EXPECT_EQ(utc.year, 1969);
  EXPECT_EQ(utc.second, 58);
  EXPECT_EQ(utc.milliseconds, 500);
}

TEST_F(ClockTest, SystemClockRuns) {
  int64_t before = UnixTime();
  EXPECT_GT(before, 1700000000);
  // std::time is read after UnixTime, so it may be equal or later but not earlier.
  EXPECT_LE(before, static_cast<int64_t>(std::time(nullptr)));
}

// The helper's output lines when started with the given TARVO_CLOCK and arguments.
std::vector<std::string> HelperLines(const std::string& clock, const std::string& arguments) {
  const char* bin = std::getenv("TARVO_TEST_BIN");
  std::string helper = std::string(bin != nullptr ? bin : ".") + "/platform_clock_helper";
  // The quotes keep the blanks in the clock text and the path together for the shell; neither may
  // hold a single quote itself. The arguments are left unquoted, so an empty string adds none.
  std::string command = "TARVO_CLOCK='" + clock + "' '" + helper + "' " + arguments;
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  // A helper line is 24 characters with its line break, so each fgets call yields one whole line.
  char line[64];
  while (std::fgets(line, sizeof line, pipe) != nullptr) lines.emplace_back(line);
  // Waits for the helper to end and checks that it exited with 0.
  EXPECT_EQ(pclose(pipe), 0);
  return lines;
}

TEST(ClockEnvironment, ProgramStartedWithTarvoClockSeesThatTime) {
  std::vector<std::string> lines = HelperLines("2030-01-02 03:04:05", "");
  ASSERT_EQ(lines.size(), 1u);
  // The clock runs from the given moment, so a slow start may show a later second.
  EXPECT_EQ(lines[0].substr(0, 18), "2030-01-02 03:04:0") << lines[0];
}

TEST(ClockEnvironment, StoppedFormAnswersTheMomentAtEveryRead) {
  struct Case {
    const char* clock;
    bool stopped;
  } cases[] = {
      {"2021-03-17 10:00:00 stopped", true},
      {"2021-03-17 10:00:00", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = HelperLines(c.clock, "twice");
    ASSERT_EQ(lines.size(), 2u) << c.clock;
    // Comparing 18 characters leaves the last digit of the seconds open, which allows a start of
    // up to nine seconds.
    EXPECT_EQ(lines[0].substr(0, 18), "2021-03-17 10:00:0") << c.clock;
    if (c.stopped) {
      EXPECT_EQ(lines[0], "2021-03-17 10:00:00.000\n");
      EXPECT_EQ(lines[1], lines[0]);
    } else {
      // The fields are zero-padded and run from year to millisecond, so text order is time order.
      EXPECT_LT(lines[0], lines[1]) << "a running clock moves on";
    }
  }
}

TEST(ClockEnvironment, UnreadableSettingLeavesTheSystemClock) {
  std::vector<std::string> lines = HelperLines("2021-03-17 10:00:00 halted", "");
  ASSERT_EQ(lines.size(), 1u);
  // Only the date is compared: any day other than the one in the setting shows that it was not
  // applied.
  EXPECT_NE(lines[0].substr(0, 10), "2021-03-17") << lines[0];
}

}  // namespace
}  // namespace platform
