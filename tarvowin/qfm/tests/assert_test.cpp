// The parser's assertion box: shown for a failed check, and the program goes on.
#include <gtest/gtest.h>

#include "tarvowin/qfm/tests/formserver.h"

namespace {

TEST(TabrixAssert, ShowsItsBoxForAFailedCheckOnlyAndTheRunGoesOn) {
  TestProcess helper("qfm_assert_helper", {});
  DumpRun run = Finish(helper);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "went on\n");
  EXPECT_EQ(run.err, "[message box] Serious Error\nTabrix Assert failed\n[answer] OK\n");
}

}  // namespace
