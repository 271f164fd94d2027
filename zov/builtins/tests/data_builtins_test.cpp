// End-to-end runs of the data builtins through the zov program: the golden scripts print
// what their .out files hold, and bad arguments end the run with the builtin's message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

std::filesystem::path GoldenFolder() {
  const char* source = getenv("TARVO_SOURCE");
  return std::filesystem::path(source ? source : ".") / "zov/builtins/tests/golden";
}

TEST(DataBuiltins, GoldenScriptsPrintTheirExpectedOutput) {
  int scripts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(GoldenFolder())) {
    if (entry.path().extension() != ".zov") continue;
    scripts++;
    std::filesystem::path expected = entry.path();
    expected.replace_extension(".out");
    ZovSandbox sandbox;
    ZovRun run = sandbox.Run({entry.path().string()});
    EXPECT_EQ(run.exitCode, 0) << entry.path() << "\n" << run.err << sandbox.ErrorLog();
    EXPECT_EQ(run.out, ReadFile(expected.string())) << entry.path();
  }
  EXPECT_GT(scripts, 0);
}

TEST(DataBuiltins, BadArgumentsEndTheRunWithTheBuiltinsMessage) {
  struct Case {
    const char* script;
    const char* message;  // after "<script> line 1, " unless placeless
    bool placeless;
  };
  const Case cases[] = {
      {"t2etr 5", "ETR Argument non-tuple", false},
      {"t2etr (1, coord (1, 2))", "MakeETR unsupported type 10 coord     ", false},
      {"etr2t \"abc\"", "etr2t requires a byte|file|sharedmemory", false},
      {"etr2t (hex2b \"1100000001000000750000000000000063\")", "TupleFromETR unsupported type 99 unknown   ",
       true},
      {"rc 2", "rc requires num", false},
      {"md5 5", "Invalid type for md5, integer   ", false},
      {"sha256 \"a\"", "sha256 requires a 2-tuple", false},
      {"sha256 (1, byte 1)", "Invalid type for sha256, integer    as 1st operand", false},
      {"sha256 (\"a\", \"k\")", "Invalid type for sha256, string     as 2nd operand", false},
      {"r2b 1.5", "r2b requires ref", false},
      {"b2r \"ab\"", "b2r requires byte", false},
      {"n2b 1", "Invalid type for n2b, integer   ", false},
      {"b2s 1", "b2s requires byte|file", false},
      {"byte \"a\"", "byte requires ref rv", false},
      {"byte (-1)", "byte of a negative count -1", false},
      {"f2b 1", "f2b requires filemap rv", false},
      {"memcpy 1", "memcpy expects a 2-tuple", false},
      {"memcpy (\"a\", \"b\")", "memcpy requires byte as 1st arg", false},
      {"memcpy (byte 1, 2)", "memcpy requires byte, byte|string", false},
  };
  for (const Case& c : cases) {
    ZovSandbox sandbox;
    std::string path = sandbox.WriteScript("script.zov", c.script);
    ZovRun run = sandbox.Run({path});
    EXPECT_EQ(run.exitCode, 1) << c.script;
    std::string expected = c.placeless ? std::string(", ") + c.message + ", Command Line:"
                                       : ", " + path + " line 1, " + c.message + ", Command Line:";
    EXPECT_NE(sandbox.ErrorLog().find(expected), std::string::npos) << c.script << "\nlog: " << sandbox.ErrorLog();
  }
}

// A builtin that copies out of its argument after making its result must keep the argument:
// made by the expression itself, nothing else holds it when the result's allocation collects.
// Small blocks show it in their first bytes, large ones to the address sanitizer.
TEST(DataBuiltins, ACollectionWhileTheResultIsMadeLeavesTheArgumentWhole) {
  const std::string half(400, 'a');
  std::string hex;
  for (int i = 0; i < 800; i++) hex += "61";
  struct Case {
    std::string script;
    std::string printed;
  };
  const Case cases[] = {
      {"b2s (s2b (\"abcdefgh\" . \"ijklmnop\"))", "abcdefghijklmnop"},
      {"b2s (s2b (\"" + half + "\" . \"" + half + "\"))", half + half},
      {"b2s (hex2b \"" + hex + "\")", half + half},
      {"stem (\"abcdefgh\" . \"ijklmnop\")", "a"},
      {"stern (\"abcdefgh\" . \"ijklmnop\")", "bcdefghijklmnop"},
      {"front (\"abcdefgh\" . \"ijklmnop\")", "abcdefghijklmno"},
      {"last (\"ab\" . \"c\")", "c"},
      {"subst (\"\", \"x\", \"abcdefgh\" . \"ijklmnop\")", "abcdefghijklmnop"},
  };
  ZovSandbox sandbox;
  for (const Case& c : cases) {
    ZovRun run = sandbox.RunText(c.script, {{"ZOV_COLLECT_EVERY_ALLOCATION", "1"}});
    EXPECT_EQ(run.exitCode, 0) << c.script << "\n" << run.err;
    EXPECT_EQ(run.out, c.printed + "\r\n") << c.script;
  }
}

}  // namespace
