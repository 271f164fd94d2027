// Bad arguments to the tuple, atom, language, @ and cam builtins end the run through the
// zov program with the builtin's own message in the error log.
#include <gtest/gtest.h>

#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

// Where the message says the error happened.
enum class Place {
  kLine,    // "<script> line N, "
  kAtLine,  // "<script> @ line N, " (the @ operator's left side)
  kNone,    // no place: the cam key messages
};

struct Case {
  const char* script;
  const char* message;
  Place place = Place::kLine;
  // The line the message must name, counted from 1. It is not used for kNone.
  int line = 1;
};

std::string Expected(const Case& c, const std::string& path) {
  std::string where;
  switch (c.place) {
    case Place::kLine: where = path + " line " + std::to_string(c.line) + ", "; break;
    case Place::kAtLine: where = path + " @ line " + std::to_string(c.line) + ", "; break;
    case Place::kNone: break;
  }
  // The separators on both sides make this a match of the whole message. Text added before or
  // after it, or a different number of padding spaces in a type name, fails the test.
  return ", " + where + c.message + ", Command Line:";
}

// Runs each script to its end and checks both the exit code and the log. The EXPECT macros let the
// loop go on after a failure, so one run reports all the rows that fail, each with its script.
void ExpectRunErrors(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const Case& c = cases[i];
    // A new sandbox for each case keeps the message of an earlier script out of the log that is
    // searched.
    ZovSandbox sandbox;
    // The message repeats the script's path, so Expected needs the path returned here and not just
    // the file name.
    std::string path = sandbox.WriteScript("script.zov", c.script);
    ZovRun run = sandbox.Run({path});
    EXPECT_EQ(run.exitCode, 1) << c.script << "\n" << run.err;
    EXPECT_NE(sandbox.ErrorLog().find(Expected(c, path)), std::string::npos)
        << c.script << "\nwanted: " << Expected(c, path) << "\nlog: " << sandbox.ErrorLog();
  }
}

TEST(TupleBuiltins, BadArgumentsEndTheRunWithTheBuiltinsMessage) {
  // Type names in the messages are padded to ten characters, so "integer" is followed by three
  // spaces and "string" by four. Several rows sit on a limit: the tuple (1, 2) has order 2, so
  // remove with ref 2 is one too far and -1 is one too low. The last two rows show that one atom
  // call leaves 2 invalid, and that atomreset 0 makes 1 invalid as well.
  const Case cases[] = {
      {"order 5", "order requires tuple or lambda"},
      {"null 5", "null requires tuple"},
      {"copy \"ab\"", "copy requires tuple"},
      {"reverse 5", "Invalid type for reverse, integer   "},
      {"col 5", "col requires a 2-tuple"},
      {"col ((1, 2), 0)", "col - non-tuple element"},
      {"col (((1, 2), () aug 3), 1)", "col - element too small"},
      {"col (((1, 2), (3, 4)), -1)", "col - element too small"},
      {"remove (1, 2, 3)", "remove requires tuple of order 2"},
      {"remove (1, 0)", "remove requires tuple of (tuple, ref)"},
      {"remove ((1, 2), 2)", "remove requires ref < order(tuple)"},
      {"remove ((1, 2), -1)", "remove requires ref >= 0"},
      {"member (byte 1, (1, 2))", "member expects arguments of the form ((string|ref|num|tuple), tuple)"},
      {"member (1, 2)", "member expects arguments of the form ((string|ref|num|tuple), tuple)"},
      {"memberprefix 5", "memberprefix requires tuple rv"},
      {"memberprefix (1, (1, 2))", "memberprefix expects tuple of format (string, tuple)"},
      {"union (1, ())", "Invalid type for union, integer    as 1st operand"},
      {"join ((), 1)", "Invalid type for join, integer    as 2nd operand"},
      {"t2a 5", "Invalid type for t2a, integer   "},
      {"array \"a\"", "Invalid type for array, string    "},
      {"array (-1)", "array count -1 out of range"},
      {"atom 5", "atom requires string"},
      {"atomname \"a\"", "atomname requires ref value"},
      {"atomname 0", "atomname: invalid arg 0"},
      {"atom \"a\"; atomname 2", "atomname: invalid arg 2"},
      {"atom \"a\"; atomreset 0; atomname 1", "atomname: invalid arg 1"},
  };
  ExpectRunErrors(cases, std::size(cases));
}

TEST(LanguageBuiltins, BadArgumentsAndTrapsEndTheRun) {
  const Case cases[] = {
      {"assert \"a\"", "assert requires ret"},
      {"define DEBUG 1\nassert 1;\nassert 0", "Assertion Failed", Place::kLine, 3},
      {"exeerr (\"boom\" . \" now\")", "exeerr - Software Trap - boom now"},
      {"exeerr 1", "Invalid type for exeerr, integer   "},
      {"manifest 1", "Invalid type for filesize, integer   "},
      {"lookup 1", "lookup requires string"},
      {"5 @ \"a\"", "@ operator, Invalid type \"integer   \" on lhs", Place::kAtLine},
      {"(\"a\", 1) @ 1.5", "@ operator, Invalid type \"numeric   \" on rhs"},
  };
  ExpectRunErrors(cases, std::size(cases));
}

TEST(CamBuiltins, BadArgumentsAndKeyTypesEndTheRun) {
  // The first key stored in a cam settles its key type, so the mismatch rows store one key, pass
  // the result to gulp and then use a key of the other type. The message names the type the cam
  // already has: "a" followed by 5 reports string, not integer. A key type that is not accepted at
  // all, such as 1.5 or (), is reported as invalid, even when the cam already holds a string key.
  const Case cases[] = {
      {"cam 5", "Invalid type for cam, integer   "},
      {"cam (1, 2, 3, 4)", "Invalid type for cam, tuple     "},
      {"cam (5, \"a\", 1)", "Invalid type for cam, integer   "},
      {"let c = cam () in valof (gulp (cam (c, \"a\", 1)); cam (c, 5, 1))", "cam type mismatch string    ",
       Place::kNone},
      {"let c = cam () in valof (gulp (cam (c, 1, 1)); cam (c, \"a\"))", "cam type mismatch integer   ",
       Place::kNone},
      {"let c = cam () in valof (gulp (cam (c, \"a\", 1)); c 1.5)", "cam invalid type numeric   ", Place::kNone},
      {"let c = cam () in cam (c, 1.5, 1)", "cam invalid type numeric   ", Place::kNone},
      {"let c = cam () in cam (c, (), 1)", "cam invalid type tuple     ", Place::kNone},
      {"cammap (1, 2, 3)", "cammap requires tuple of order 2 or 4"},
      {"cammap (cam (), (fn x . x), 1, \"z\")", "cammap requires 3rd & 4th args to be strings"},
      {"cammap (1, (fn x . x))", "cammap requires tuple of form (cam_rv, lambda_rv)"},
      {"cammap (cam (), 2)", "cammap requires tuple of form (cam_rv, lambda_rv)"},
  };
  ExpectRunErrors(cases, std::size(cases));
}

}  // namespace
