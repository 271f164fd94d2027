// The builtin registry in a program that links no builtin module: the core's own builtins
// run, a table registered here binds its keyword, and the keywords of the modules left out
// stop the run with "KEYWORD is not available".
#include <gtest/gtest.h>

#include <string>

#include "zov/core/builtinregistry.h"
#include "zov/core/eval.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/core/value.h"

namespace {

RV Twice(Operand* operand, Operand*) { return MakeInteger(2 * IntegerOf(EvalOperand(operand))); }

const BuiltinBinding kTestBuiltins[] = {{"ampup", Twice}};
BuiltinModule TestBuiltinModule(kTestBuiltins);

TEST(BuiltinRegistry, RegisteredAndCoreBuiltinsRun) {
  EXPECT_EQ(IntegerOf(RunScript("ampup 21")), 42);
  EXPECT_STREQ(StringText(RunScript("gettype 1")), GetTypeText(REF_RV));
  EXPECT_STREQ(BuiltinKeyword(Twice), "ampup");
}

TEST(BuiltinRegistry, KeywordsOfModulesLeftOutAreNotAvailable) {
  for (std::string keyword : {"upper", "bopen", "opentarvo", "mousein"}) {
    EXPECT_EXIT(RunScript("1;\n" + keyword + " \"a\""), ::testing::ExitedWithCode(1),
                "line 2, " + keyword + " is not available")
        << keyword;
    EXPECT_EQ(BuiltinKeyword(BuiltinRoutine(keyword.c_str())), keyword);
  }
}

TEST(BuiltinRegistry, WordsThatAreNoBuiltinHaveNoRoutine) {
  for (const char* word : {"let", "include", "upperx", "Upper"}) EXPECT_EQ(BuiltinRoutine(word), nullptr) << word;
}

}  // namespace
