// The builtins zov ships: every builtin keyword binds exactly one routine, and a keyword
// whose builtin is not built yet stops the run with "KEYWORD is not available".
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zov/builtins/unavailable.h"
#include "zov/core/builtinregistry.h"
#include "zov/core/keywords.h"
#include "zov/main/tests/run_zov.h"

namespace {

// Checks the keyword table against the registered builtins and the list of unavailable ones, then
// runs a script that uses an unavailable keyword. The two sets catch repeats: an insertion that
// adds nothing means a routine or keyword was already seen.
TEST(Binding, EveryBuiltinKeywordHasOneRoutineOfItsOwn) {
  std::set<std::string> builtinKeywords;
  std::set<NodeFunction> routines;
  for (const Keyword& keyword : Keywords()) {
    NodeFunction routine = BuiltinRoutine(keyword.name);
    if (keyword.role != KeywordBuiltin) {
      EXPECT_EQ(routine, nullptr) << keyword.name;
      continue;
    }
    builtinKeywords.insert(keyword.name);
    ASSERT_NE(routine, nullptr) << keyword.name;
    EXPECT_TRUE(routines.insert(routine).second) << keyword.name << " shares its routine";
    // The lookup must also work backwards, from the routine to the same keyword.
    EXPECT_STREQ(BuiltinKeyword(routine), keyword.name);
  }
  EXPECT_EQ(builtinKeywords.size(), 636u);
  std::set<std::string> listed;
  for (const BuiltinBinding& binding : RegisteredBuiltins()) {
    EXPECT_TRUE(builtinKeywords.count(binding.keyword)) << binding.keyword << " is no builtin keyword";
    EXPECT_TRUE(listed.insert(binding.keyword).second) << binding.keyword << " is bound twice";
  }
  for (const char* keyword : UnavailableKeywords()) {
    EXPECT_TRUE(builtinKeywords.count(keyword)) << keyword << " is no builtin keyword";
    EXPECT_TRUE(listed.insert(keyword).second) << keyword << " is both built and listed as not available";
  }
  // Each listed name was checked to be a builtin keyword and new to the set, so equal counts mean
  // that no builtin keyword is left out of both lists.
  EXPECT_EQ(listed.size(), 636u);
}

TEST(Binding, AKeywordNotYetBuiltStopsTheRunNamingItsPlace) {
  // With an empty list there is no keyword to try, and front() would be undefined.
  if (UnavailableKeywords().empty()) GTEST_SKIP() << "every builtin is built";
  std::string keyword = UnavailableKeywords().front();
  ZovSandbox sandbox;
  std::string path = sandbox.WriteScript("script.zov", "1;\n" + keyword + " (1, 2)");
  ZovRun run = sandbox.Run({path});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(sandbox.ErrorLog().find(", " + path + " line 2, " + keyword +
                                    " is not available, Command Line:"),
            std::string::npos)
      << sandbox.ErrorLog();
}

}  // namespace
