// Semaphore builtins in scripts run by the zov program: a named semaphore shared by two
// runs, waits with a time limit, the count read without changing it, closed values, the
// operand errors, and wake-ups released by the window's status tick on an injected clock.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "platform/threads/waitable.h"
#include "zov/main/tests/run_zov.h"

namespace {

TEST(SemaphoresRun, ANamedSemaphoreIsSharedAndAVeeInOneRunWakesThePeeOfAnother) {
  ZovSandbox sandbox;
  auto waiting = std::async(std::launch::async, [&] {
    return sandbox.RunText("let r = semaphore (0, 1, \"s1\") in valof (pee (r 0); res (\"woke\", r 1))");
  });
  for (int tries = 0; tries < 3000 && !DesktopHolds("sem.s1"); ++tries) platform::Sleep(10);
  ASSERT_TRUE(DesktopHolds("sem.s1"));
  const ZovRun giver = sandbox.RunText("let r = semaphore (0, 1, \"s1\") in valof (vee (r 0); res r 1)");
  EXPECT_EQ(giver.out, "183\r\n") << giver.err << sandbox.ErrorLog();
  const ZovRun woken = waiting.get();
  EXPECT_EQ(woken.out, "(woke, 0)\r\n") << woken.err << sandbox.ErrorLog();
  EXPECT_FALSE(DesktopHolds("sem.s1")) << "the semaphore goes with its last holder";
}

// Each count is read twice, so a query that took or gave a unit shows; four zero-time waits
// then take what the count said was there.
TEST(SemaphoresRun, WaitsTimeOutAndTheCountIsReadWithoutChangingIt) {
  ZovSandbox sandbox;
  const ZovRun run = sandbox.RunText(
      "let empty = (semaphore (0, 1, \"\")) 0 in\n"
      "let three = (semaphore (3, 5, \"\")) 0 in\n"
      "let full = (semaphore (5, 5, \"named\")) 0 in\n"
      "let bad = semaphore (2, 1, \"\") in\n"
      "let c = closesemaphore empty in\n"
      "let again = closesemaphore empty in\n"
      "(peewait ((semaphore (0, 1, \"\")) 0, 100), getsemaphorecount three, getsemaphorecount three,\n"
      " getsemaphorecount full, getsemaphorecount full,\n"
      " peewait (three, 0), peewait (three, 0), peewait (three, 0), peewait (three, 0), bad 1)");
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.out, "(1, 3, 3, 5, 5, 0, 0, 0, 1, 87)\r\n");
}

TEST(SemaphoresRun, WrongOperandsEndTheRun) {
  const std::string s = "let s = (semaphore (0, 1, \"\")) 0 in ";
  struct Case {
    std::string script;
    std::string message;
  } cases[] = {
      {"semaphore 5", "semaphore requires tuple"},
      {"semaphore (0, 1)", "semaphore expects tuple of format (ref, ref, string)"},
      {"semaphore (0, \"1\", \"x\")", "semaphore expects tuple of format (ref, ref, string)"},
      {s + "valof (closesemaphore s; res pee s)", "pee requires semaphore rv"},
      {"vee 1", "vee requires semaphore rv"},
      {s + "valof (closesemaphore s; res getsemaphorecount s)", "getsemaphorecount requires semaphore"},
      {"peewait 1", "peewait requires tuple of order 2"},
      {s + "valof (closesemaphore s; res peewait (s, 0))", "peewait requires semaphore as first element of tuple"},
      {s + "peewait (s, \"1\")", "peewait requires ref as second element of tuple"},
      {"closesemaphore 1", "pee requires semaphore rv"},
      {s + "wakeup (s, 1)", "wakeup requires tuple of order 5"},
      {s + "wakeup (s, 1, time 0, 0, 0)", "wakeup expects tuple of format (semaphore, date, time, ref, ref)"},
      {s + "valof (closesemaphore s; res wakeup (s, date 1, time 0, 0, 0))",
       "wakeup expects tuple of format (semaphore, date, time, ref, ref)"},
      {s + "wakeup (s, date 1, time 0, 0, 86400)", "wakeup cant have time increment greater than 86400 (one day)"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

// The clock starts at 23:59:58: the wake-up at 23:59:50 is due at the first tick, and its
// step of 20 seconds carries it to 00:00:10 of the next day. A step of 86399 seconds is
// accepted; the second request replaces that first one.
TEST(SemaphoresRun, AWakeUpReleasesAtItsMomentAndAfterAStepIntoTheNextDay) {
  ZovSandbox sandbox;
  const ZovRun run = sandbox.RunText(
      "let s = (semaphore (0, 2, \"\")) 0 in\n"
      "let day = today () in\n"
      "let w = wakeup (s, date day, time 86390, 0, 86399) in\n"
      "let w2 = wakeup (s, date day, time 86390, 0, 20) in\n"
      "let one = (peewait (s, 30000), today () - day) in\n"
      "let two = (peewait (s, 30000), today () - day, clock ()) in\n"
      "(one, two)",
      {{"TARVO_CLOCK", "2026-03-14 23:59:58"}, {"TZ", "UTC"}});
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  ASSERT_EQ(run.out.rfind("((0, 0), (0, 1, ", 0), 0u) << run.out;
  const int second = std::stoi(run.out.substr(16));
  EXPECT_GE(second, 10) << "released before its moment";
  EXPECT_LE(second, 13) << "released long after its moment";
}

// The schedule holds the semaphore: the ticks after closesemaphore release it, not freed
// memory, which the sanitizers would report as the run's failure.
TEST(SemaphoresRun, ASemaphoreClosedWhileScheduledStaysAliveForTheSchedule) {
  ZovSandbox sandbox;
  const ZovRun run = sandbox.RunText(
      "let s = (semaphore (0, 1, \"wake\")) 0 in\n"
      "let w = wakeup (s, date (today ()), time 0, 0, 1) in\n"
      "let woke = peewait (s, 30000) in\n"
      "let c = closesemaphore s in\n"
      "valof (sleep 2500; res (woke, \"after\"))");
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.out, "(0, after)\r\n") << run.err;
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
}

}  // namespace
