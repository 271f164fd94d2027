// The injectable clock: tests fix it, and a program started with TARVO_CLOCK sees that time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/base/clock.h"

namespace platform {
namespace {

class ClockTest : public ::testing::Test {
 protected:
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
  uint64_t ticks = GetTickCount64();
  EXPECT_EQ(GetTickCount64(), ticks);
  AdvanceClock(2500000);
  EXPECT_EQ(GetTickCount64(), ticks + 2500);
  EXPECT_EQ(UnixTimeMicroseconds(), kMoment + 2500000);
  EXPECT_EQ(GetTickCount(), static_cast<uint32_t>(ticks + 2500));
}

TEST_F(ClockTest, LocalTimeFollowsTheTimeZone) {
  FixClock(kMoment);
  std::tm expected{};
  std::time_t seconds = static_cast<std::time_t>(kMoment / 1000000);
  localtime_r(&seconds, &expected);
  SystemTime local = GetLocalTime();
  EXPECT_EQ(local.year, expected.tm_year + 1900);
  EXPECT_EQ(local.day, expected.tm_mday);
  EXPECT_EQ(local.hour, expected.tm_hour);
  EXPECT_EQ(local.minute, expected.tm_min);
  EXPECT_EQ(local.milliseconds, 456);
  SystemTime of = LocalTimeOf(kMoment / 1000000);
  EXPECT_EQ(of.hour, local.hour);
  EXPECT_EQ(of.milliseconds, 0);
}

TEST_F(ClockTest, MomentsBefore1970) {
  FixClock(-1500000);  // 1969-12-31 23:59:58.500 UTC
  EXPECT_EQ(UnixTime(), -2);
  SystemTime utc = GetSystemTime();
  EXPECT_EQ(utc.year, 1969);
  EXPECT_EQ(utc.second, 58);
  EXPECT_EQ(utc.milliseconds, 500);
}

TEST_F(ClockTest, SystemClockRuns) {
  int64_t before = UnixTime();
  EXPECT_GT(before, 1700000000);
  EXPECT_LE(before, static_cast<int64_t>(std::time(nullptr)));
}

TEST(ClockEnvironment, ProgramStartedWithTarvoClockSeesThatTime) {
  const char* bin = std::getenv("TARVO_TEST_BIN");
  std::string helper = std::string(bin != nullptr ? bin : ".") + "/platform_clock_helper";
  std::string command = "TARVO_CLOCK='2030-01-02 03:04:05' '" + helper + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[64] = "";
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  EXPECT_EQ(pclose(pipe), 0);
  // The clock runs from the given moment, so a slow start may show a later second.
  EXPECT_EQ(std::string(line).substr(0, 18), "2030-01-02 03:04:0") << line;
}

}  // namespace
}  // namespace platform
