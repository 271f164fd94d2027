// End-to-end runs of the number and date builtins through the zov program: the relative
// date words against a fixed clock, and the messages of bad arguments.
#include <gtest/gtest.h>

#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

// The start, 15 March 2024, is a Friday, so "next friday" must mean the 22nd and not the same day.
// "7/3" reads as day before month, and "45" as minute 45 of the current hour: 10*3600 + 45*60 =
// 38700. In the systemtime tuple the 5 after the month is the weekday, ahead of the day 15.
TEST(NumberBuiltins, RelativeDatesFollowTheClock) {
  ZovSandbox sandbox;
  std::string path = sandbox.WriteScript(
      "dates.zov",
      "(d2s (date (today ())), d2s (s2dex \"TOMORROW\"), d2s (s2dex \"next friday\"), d2s (s2dex \"EASTER\"), "
      "d2s (s2dex \"7/3\"), t2r (s2tex \"45\"), t2r (s2tex \"now\"), systemtime ())");
  // Fixing the time zone keeps the machine's own zone from shifting the hour or the day.
  ZovRun run = sandbox.Run({path}, {{"TARVO_CLOCK", "2024-03-15 10:00:00"}, {"TZ", "UTC"}});
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  // The clock runs on from its start, so the seconds may have moved by the time they are read.
  const std::string expected = "(20240315, 20240316, 20240322, 20240331, 20240307, 38700, 36000, (2024, 3, 5, 15, 10, 0, ";
  // Only the start of the output is compared; the expected text stops after the minute.
  EXPECT_EQ(run.out.substr(0, expected.size()), expected) << run.out;
}

TEST(NumberBuiltins, BadArgumentsEndTheRunWithTheBuiltinsMessage) {
  struct Case {
    const char* script;
    const char* message;  // after "<script> line 1, "
  };
  // A literal with a decimal point is a num and one without is a ref, which is how the pairs pick
  // the failing element: round (1, 2) fails on its first, round (1.5, 2.0) on its second. Type
  // names in messages are padded to ten characters, so "integer" carries three spaces and "tuple"
  // five. The name in a message may differ from the one called: urefcmp reports as uscmp and
  // localfiletime as filetime. The atodatecomp pair with a negative number passes the type check
  // and fails on its value.
  const Case cases[] = {
      {"s2r 1", "s2r requires string"},
      {"u2r 1.5", "u2r requires string"},
      {"s2n ()", "s2n requires string"},
      {"hex2d 5", "Invalid type for hex2d, integer   "},
      {"r2s \"a\"", "r2s requires tuple of order 2"},
      {"r2s (1, 2, 3)", "r2s requires tuple of order 2"},
      {"r2s (1.5, 2)", "r2s expects tuple of format (ref, ref)"},
      {"r2sz 5", "r2sz requires tuple of order 2"},
      {"r2sz (1, \"2\")", "r2sz expects tuple of format (ref, ref)"},
      {"n2r 1", "n2r requires num"},
      {"r2n 1.0", "r2n requires ref"},
      {"i32 \"a\"", "Invalid type for i32 string    "},
      {"i64 \"a\"", "Invalid type for i64, string    "},
      {"abs \"a\"", "abs requires num or ref not string    "},
      {"round 1.5", "round requires tuple of order 2"},
      {"round (1, 2)", "round 1st element must be num"},
      {"round (1.5, 2.0)", "round 2nd element must be ref"},
      {"round (1.5, -1)", "round 2nd element must be ref greater than or equal to 0"},
      {"sig 1", "sig requires 2-tuple"},
      {"sig (1.0, 1)", "sig expects tuple of format (ref, num)"},
      {"sig (-1, 1.0)", "sig expects first argument to be >= 0"},
      {"sum 1", "Invalid type for sum, integer   "},
      {"sum (1, \"a\")", "sum - non-numeric element"},
      {"urefcmp 1", "uscmp requires tuple of order 2"},
      {"urefcmp (1, 2.0)", "uscmp expects tuple of format (ref, ref)"},
      {"sin \"a\"", "Invalid type for sin, string    "},
      {"acos ()", "Invalid type for acos, tuple     "},
      {"atan2 1", "atan2 requires a tuple of order 2"},
      {"atan2 (\"a\", 1)", "Invalid type(s) for atan2, string    , integer   "},
      {"d2s 1", "d2s requires date"},
      {"date2string 1", "date2string requires date"},
      {"date2string4 1", "date2string4 requires date"},
      {"time2string 1", "time2string requires time"},
      {"s2t 1", "s2t requires a string arg"},
      {"s2tex 1", "s2tex requires a string arg"},
      {"s2dex 1", "s2dex requires a string arg"},
      {"s2d 1", "s2d requires a string arg"},
      {"d2r 1", "d2r requires date"},
      {"t2r 1", "t2r requires time"},
      {"date 1.5", "date requires ref_rv"},
      {"time \"a\"", "time requires ref_rv"},
      {"atodate 1", "atodate requires date_rv"},
      {"atodatecomp (1, 2.0)", "atodatecomp requires a 2 tuple of refs"},
      {"atodatecomp (1032024, -12345678)", "atodatecomp invalid 2nd parameter"},
      {"localfiletime 1", "filetime requires file_rv or filemap_rv"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
