// End-to-end runs of the string, splitting and substitution builtins: bad arguments end the
// run with the builtin's own message (their results are in the golden scripts).
#include <gtest/gtest.h>

#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

// Runs one-line scripts that each misuse a string builtin and expects the run to end with the
// given message. The cases cover a wrong type, a tuple of the wrong size, an empty string or tuple
// where something must be taken from it, and a separator of the wrong length. The table is plain
// data, so a new case needs only a new row.
TEST(StringBuiltins, BadArgumentsEndTheRunWithTheBuiltinsMessage) {
  struct Case {
    const char* script;
    const char* message;  // after "<script> line 1, "
  };
  // The message may carry another name than the one called: unspace reports as nospace and catc as
  // cats. The spaces after a type name, as in "string    ", are part of the expected text.
  const Case cases[] = {
      {"stem 1", "stem requires string"},
      {"stem \"\"", "stem applied to null string"},
      {"stern \"\"", "stern applied to null string"},
      {"last ()", "last applied to ()"},
      {"front 1", "front requires string or tuple"},
      {"char \"a\"", "char requires ref"},
      {"space 1.5", "space requires ref arg"},
      {"length 1", "length requires string|file|filemap|byte"},
      {"upper 1", "upper requires string"},
      {"unspace 1", "nospace requires string"},
      {"issubstring \"a\"", "issubstring requires tuple of order 2"},
      {"charcount (\"abc\", 1)", "charcount expects tuple of format (string_rv, string_rv)"},
      {"charcount (\"abc\", \"ab\")", "charcount expects 2nd arguement to be 1 character in length"},
      {"hex \"a\"", "Invalid type for hex, string    "},
      {"nextpart (0, \"a\")", "nextpart requires 3-tuple"},
      {"nextpart (0, \"a\", 1)", "nextpart 3rd arg not string"},
      {"catc (1, \", \")", "Invalid type for cats, integer    as 1st operand"},
      {"words 1", "words requires string"},
      {"csvsplit 1", "Invalid type for csvsplit, integer   "},
      {"split (\"a\", \"\")", "split 2nd arg is null string"},
      {"split (\"a\", 1)", "split expects tuple of format (string_rv, string_rv)"},
      {"subst (\"a\", \"b\")", "subst requires tuple of order 3"},
      {"subst (\"a\", \"b\", 1)", "subst expects tuple of format (string_rv, string_rv, string_rv)"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
