// The Base64 builtins in scripts run by the zov program: what a script prints.
#include <gtest/gtest.h>

#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

// Runs whole scripts through zov, so evaluation, printing and error reporting are covered
// together. Good operands are judged by exit code and standard output, a bad one by exit code 1
// and the sandbox's error log.
TEST(Base64BuiltinsRun, ScriptsPrintTheirResults) {
  struct Case {
    const char* script;
    const char* printed;
  } cases[] = {
      {"encodebase64 \"Man\"", "TWFu"},
      {"encodebase64 (decodebase64 \"TW Fu\")", "TWFu"},
      {"removeoccurance (\"aabb\", \"ab\")", ""},
      {"removeoccurance (\"a, b, c\", \", \")", "abc"},
      {"iswhitespace \" \"", "1"},
  };
  ZovSandbox sandbox;
  for (const Case& c : cases) {
    ZovRun run = sandbox.RunText(c.script);
    EXPECT_EQ(run.exitCode, 0) << c.script << "\n" << run.err;
    EXPECT_EQ(run.out, std::string(c.printed) + "\r\n") << c.script;
  }
}

TEST(Base64BuiltinsRun, AWrongOperandEndsTheScriptWithItsMessage) {
  ZovSandbox sandbox;
  // The script goes into a named file because the expected message starts with its path.
  std::string path = sandbox.WriteScript("mail.zov", "iswhitespace \"ab\"");
  ZovRun run = sandbox.Run({path});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(sandbox.ErrorLog().find(path + " line 1, iswhitespace requires string of length 1"), std::string::npos)
      << sandbox.ErrorLog();
}

}  // namespace
