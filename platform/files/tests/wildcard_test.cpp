/*
 * Runs a table of patterns and names through MatchesWildcard, covering dots, missing characters
 * and letter case.
 */
#include "platform/files/wildcard.h"

#include <gtest/gtest.h>

using platform::MatchesWildcard;

// The long row of a's with no b is there for speed: a matcher that backtracks over every '*' would
// try a huge number of splits before giving up. "a?" matches "a" because '?' may stand for nothing
// at the end.
TEST(Wildcard, MatchesAsWindowsDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*", "anything.txt", true},
      {"*", ".hidden", true},
      {"*.*", "noextension", true},
      {"*.*", "a.b.c", true},
      {"*.txt", "REPORT.TXT", true},
      {"*.txt", "report.txt.bak", false},
      {"*.txt", "report.txtx", false},
      {"*.", "noextension", true},
      {"*.", "report.txt", false},
      {"a?", "a", true},
      {"a?", "ab", true},
      {"a?", "abc", false},
      {"a?.txt", "a.txt", true},
      {"a?.txt", "ab.txt", true},
      {"a??.txt", "abcd.txt", false},
      {"?", ".", false},
      {"data*.acc", "data.acc", true},
      {"data*.acc", "data01.acc", true},
      {"data*.acc", "btree.acc", false},
      {"*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"Report.txt", "report.TXT", true},
      {"report", "report.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}
