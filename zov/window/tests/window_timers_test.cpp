// The window's timers: the status title, the wake-up schedule, the script's own timers and
// folder changes reaching the command queue, the private messages that start timers, and
// the exit countdown ending the process with its code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/tests/scratch.h"
#include "platform/testing/test_process.h"
#include "platform/window/beep.h"
#include "platform/window/window.h"
#include "zov/window/input_queues.h"
#include "zov/window/tests/window_fixture.h"
#include "zov/window/window_thread.h"
#include "zov/window/window_timers.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

platform::SystemTime At(uint16_t hour, uint16_t minute, uint16_t second) {
  platform::SystemTime t{};
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// Waits at most `ms` for a command to wait on the queue, leaving it there.
bool CommandArrivesWithin(OWindow* w, uint32_t ms) {
  if (platform::WaitFor(*w->command_queue->consem, ms) != platform::kWaitObject0) return false;
  SemSignal(w->command_queue->consem);
  return true;
}

}  // namespace

TEST(WindowTimers, StatusTitleNamesStartNowAndPages) {
  EXPECT_EQ(StatusTitle("Zov Execution", "09:05:00", " Running at ", "09:07:30", 1),
            "Zov Execution, 09:05:00, Running at 09:07:30, 1 page.");
  EXPECT_EQ(StatusTitle("Report", "23:59:59", " Completed at ", "00:00:01", 2),
            "Report, 23:59:59, Completed at 00:00:01,2 pages.");
}

TEST(WindowTimers, TimesFollowTheFormatGiven) {
  locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  ASSERT_NE(c_locale, static_cast<locale_t>(0));
  const struct {
    const char* format;
    platform::SystemTime t;
    const char* text;
  } cases[] = {
      {"%H:%M:%S", At(13, 0, 1), "13:00:01"},
      {"%I:%M:%S %p", At(13, 0, 1), "01:00:01 PM"},
      {"%I:%M:%S %p", At(0, 5, 9), "12:05:09 AM"},
      {"%H.%M", At(7, 30, 59), "07.30"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeOfDayText(c.format, c.t, c_locale), c.text) << c.format;
  freelocale(c_locale);
}

TEST(WindowTimers, AFinishedRunBeepsTwiceUnlessItsWindowSaysNoBeeps) {
  ASSERT_TRUE(private_desktop);
  using Beeps = std::vector<std::pair<uint32_t, uint32_t>>;
  const size_t before = platform::RecordedBeeps().size();
  OWindow* quiet = CreateOWindow("Quiet", 0, kWfStatusTitle | kWfNoBeeps, 0, 0, 0, 0, 0, 0, nullptr);
  quiet->finished = 1;
  ASSERT_TRUE(platform::FireTimer(quiet->hwnd, kStatusTimer));
  OWindow* loud = CreateOWindow("Loud", 0, kWfStatusTitle, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_TRUE(platform::FireTimer(loud->hwnd, kStatusTimer));  // still running: no beep
  WaitIdle();
  loud->finished = 1;
  ASSERT_TRUE(platform::FireTimer(loud->hwnd, kStatusTimer));
  // The status timer stops at the run's end, so a run beeps once.
  WaitIdle();
  EXPECT_FALSE(platform::FireTimer(loud->hwnd, kStatusTimer));
  CloseOWindow(quiet);
  CloseOWindow(loud);
  Beeps beeps = platform::RecordedBeeps();
  EXPECT_EQ(Beeps(beeps.begin() + static_cast<ptrdiff_t>(before), beeps.end()), (Beeps{{704, 200}, {684, 200}}));
  UnlinkOWindow(quiet);
  UnlinkOWindow(loud);
}

TEST(WindowTimers, WakeupReleasesOnceAtItsMomentAndMovesOnByItsSteps) {
  struct Case {
    const char* what;
    WakeupSchedule schedule;
    int32_t today, second;
    int released;
    int32_t next_day, next_second;
  };
  const Case cases[] = {
      {"before the second", {{}, 100, 3600, 1, 0}, 100, 3599, 0, 100, 3600},
      {"at the second", {{}, 100, 3600, 1, 0}, 100, 3600, 1, 101, 3600},
      {"a later day at an earlier hour", {{}, 100, 3600, 0, 60}, 101, 10, 1, 100, 3660},
      {"the day before", {{}, 100, 0, 1, 0}, 99, 86399, 0, 100, 0},
      {"a step past midnight", {{}, 100, 86000, 0, 600}, 100, 86000, 1, 101, 200},
      {"inactive day", {{}, -1, 0, 1, 0}, 100, 50000, 0, -1, 0},
      {"inactive second", {{}, 100, -1, 1, 0}, 100, 50000, 0, 100, -1},
  };
  for (const Case& c : cases) {
    WakeupSchedule schedule = c.schedule;
    int released = 0;
    schedule.release = [&released] { ++released; };
    ServeWakeup(schedule, c.today, c.second);
    EXPECT_EQ(released, c.released) << c.what;
    EXPECT_EQ(schedule.day, c.next_day) << c.what;
    EXPECT_EQ(schedule.second, c.next_second) << c.what;
  }
}

TEST(WindowTimers, AScriptTimerTicksAsItsIdUntilStopped) {
  ASSERT_TRUE(private_desktop);
  OWindow* w = CreateOWindow("Timers", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  SetScriptTimer(w, 7, 10);
  EXPECT_EQ(TakeCommand(w), 7);
  SetScriptTimer(w, 7, 0);
  EXPECT_FALSE(platform::FireTimer(w->hwnd, 7));
  CloseOWindow(w);
  UnlinkOWindow(w);
}

TEST(WindowTimers, OnlyATopLevelWindowStartsWithItsTimers) {
  ASSERT_TRUE(private_desktop);
  OWindow* top = CreateOWindow("Top", 0, kWfStatusTitle, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_TRUE(platform::FireTimer(top->hwnd, kStatusTimer));
  EXPECT_TRUE(platform::FireTimer(top->hwnd, kTickTimer));
  OWindow* child = CreateOWindow("Child", 0, kWfChild | kWfStatusTitle, 0, 0, 0, 0, 0, 0, top);
  EXPECT_FALSE(platform::FireTimer(child->hwnd, kStatusTimer));
  EXPECT_FALSE(platform::FireTimer(child->hwnd, kTickTimer));
  platform::SendMessage(child->hwnd, kMsgStartTickTimer, 0, 0);
  EXPECT_TRUE(child->flags & kWfTickTimerStarted);
  EXPECT_TRUE(platform::FireTimer(child->hwnd, kTickTimer));
  platform::SendMessage(child->hwnd, kMsgStatusTimer, kWfStatusTitle, 0);
  EXPECT_TRUE(platform::FireTimer(child->hwnd, kStatusTimer));
  CloseOWindow(child);
  UnlinkOWindow(child);
  CloseOWindow(top);
  UnlinkOWindow(top);
}

TEST(WindowTimers, AFolderChangeReachesTheCommandQueueWithinASecond) {
  ASSERT_TRUE(private_desktop);
  ScratchFolder folder;
  OWindow* w = CreateOWindow("Changes", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  AddChangeNotification(w, platform::FolderWatch::Start(folder.path(), false, platform::kNotifyFileName), 4711);
  EXPECT_FALSE(CommandArrivesWithin(w, 300));
  folder.Write("new.txt", "x");
  ASSERT_TRUE(CommandArrivesWithin(w, 1000));
  EXPECT_EQ(TakeCommand(w), 4711);

  // Re-armed: the next change reports again; once the script has finished, none does.
  folder.Write("second.txt", "x");
  ASSERT_TRUE(CommandArrivesWithin(w, 1000));
  EXPECT_EQ(TakeCommand(w), 4711);
  w->finished = 1;
  folder.Write("third.txt", "x");
  EXPECT_FALSE(CommandArrivesWithin(w, 500));
  CloseOWindow(w);
  EXPECT_TRUE(w->change_notifications.empty());
  UnlinkOWindow(w);
}

TEST(WindowTimersDeathTest, TheExitCountdownEndsTheProcessWithCode22) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int32_t seconds : {0, 1}) {
    EXPECT_EXIT(
        {
          OWindow* w = CreateOWindow("Countdown", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
          SetExitCountdown(w, seconds);
          TakeCommand(w);
        },
        ::testing::ExitedWithCode(kExitCountdownCode), "")
        << seconds;
  }
}

TEST(WindowTimers, ANegativeCountdownStopsTheExitTimer) {
  ASSERT_TRUE(private_desktop);
  OWindow* w = CreateOWindow("No countdown", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  SetExitCountdown(w, 5);
  EXPECT_TRUE(platform::FireTimer(w->hwnd, kExitTimer));
  SetExitCountdown(w, -1);
  EXPECT_FALSE(platform::FireTimer(w->hwnd, kExitTimer));
  EXPECT_EQ(ExitCountdown(), -1);
  CloseOWindow(w);
  UnlinkOWindow(w);
}
