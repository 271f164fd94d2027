// The registry builtins in scripts run by the zov program, every run of a test on the
// registry of one private desktop: settings that outlive a run, raw keys and values, the
// failures of a machine registry the user may not change, and readers beside a writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>

#include "zov/main/tests/run_zov.h"

namespace {

// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE as the integers scripts pass.
const std::string kCurrentUser = "(0 - 2147483647)";
// This is 0x80000002 read as a signed 32-bit number. The parentheses let the subtraction be pasted
// into a script as a single operand.
const std::string kLocalMachine = "(0 - 2147483646)";

// Each test gets a sandbox of its own and so starts with an empty registry, while all runs within
// the test share it through TARVO_DESKTOP. That shared folder is the only thing that carries
// values from one process to the next.
class RegistryRun : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(Desktop() + "/registry"); }
  std::string Desktop() const { return sandbox_.folder() + "/desktop"; }
  std::string RegistryFile(const char* name) const { return Desktop() + "/registry/" + name; }
  // The script is written to the sandbox under the given name, so runs that overlap need different
  // names or one would overwrite the other's script.
  ZovRun RunScript(const std::string& name, const std::string& script) const {
    return sandbox_.Run({sandbox_.WriteScript(name, script)}, {{"TARVO_DESKTOP", Desktop()}});
  }
  // Returns the output without its closing carriage return and line feed: "0\r\n" gives "0", and a
  // bare line end gives empty text. A failed run is reported here, but the test goes on with
  // whatever was printed.
  std::string Printed(const std::string& script) const {
    ZovRun run = RunScript("script.zov", script);
    EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.err << sandbox_.ErrorLog();
    return run.out.size() >= 2 ? run.out.substr(0, run.out.size() - 2) : run.out;
  }
  ZovSandbox sandbox_;
};

TEST_F(RegistryRun, ATupleStoredByOneProcessIsReadByTheNext) {
  EXPECT_EQ(Printed("nrvset (\"Printing\", \"Last\", (\"a\", 1, (2.5, \"b\")))"), "");
  EXPECT_EQ(Printed("nrvreg (\"Printing\", \"Last\")"), "(a, 1, (2.500000, b))");
  // Section and value names match without regard to case, and the stored tuple compares equal to a
  // fresh one, which prints as 1.
  EXPECT_EQ(Printed("nrvreg (\"printing\", \"LAST\") = (\"a\", 1, (2.5, \"b\"))"), "1");
  // The write gives empty text on success, and the read after it in the same tuple already sees
  // the new value, now a string in place of a tuple.
  EXPECT_EQ(Printed("(nrvset (\"Printing\", \"Last\", \"text\"), nrvreg (\"Printing\", \"Last\"))"), "(, text)");
  // A missing value and a missing section both read as empty text, and hlmreg does not fall back
  // to the value stored for the user.
  EXPECT_EQ(Printed("(nrvreg (\"Printing\", \"None\"), nrvreg (\"Nothing\", \"Last\"), hlmreg (\"Printing\", "
                    "\"Last\"))"),
            "(, , )");
}

TEST_F(RegistryRun, ReadersNeverSeeAHalfWrittenFileWhileAWriterLoops) {
  // A first value is stored before the two runs start, because a reader that got ahead of the
  // writer would otherwise find nothing and count it as bad.
  ASSERT_EQ(Printed("nrvset (\"Printing\", \"Last\", (\"a\", 0))"), "");
  ZovRun writer;
  std::thread writing([&] {
    // The stored text grows from 20 to 3000 spaces, so the file changes its length with each
    // write. The script prints how many writes gave anything but the empty text of success.
    writer = RunScript("writer.zov",
                       "let failed = 0 in valof (for i = 1 to 150 in "
                       "(unless nrvset (\"Printing\", \"Last\", (\"a\", i, space (i * 20))) = \"\" do "
                       "failed := failed + 1); res failed)");
  });
  // This run goes on in the test's own thread beside the writer. Element 0 is "a" in each version
  // of the value, so another answer means that a read caught the file in between.
  ZovRun reader = RunScript("reader.zov",
                            "let bad = 0 in valof (for i = 1 to 150 in "
                            "(unless (nrvreg (\"Printing\", \"Last\")) 0 = \"a\" do bad := bad + 1); res bad)");
  // The thread assigns the writer's result, so it must have ended before the checks below read it.
  writing.join();
  EXPECT_EQ(writer.exitCode, 0) << writer.err << sandbox_.ErrorLog();
  EXPECT_EQ(writer.out, "0\r\n");
  EXPECT_EQ(reader.exitCode, 0) << reader.err << sandbox_.ErrorLog();
  EXPECT_EQ(reader.out, "0\r\n");
  // With both runs over, element 1 must be the loop's last number, which shows that the final
  // write was kept.
  EXPECT_EQ(Printed("(nrvreg (\"Printing\", \"Last\")) 1 = 150"), "1");
}

TEST_F(RegistryRun, TheMachineRegistryWithoutRightsRefusesWrites) {
  EXPECT_EQ(Printed("hlmset (\"Printing\", \"Last\", \"kept\")"), "");
  // The write above has to come first: it leaves the value that the last check reads back, and a
  // machine file whose mode can be changed here.
  chmod(RegistryFile("machine.reg").c_str(), 0444);
  EXPECT_EQ(Printed("regsetvalue (" + kLocalMachine + ", \"v\", \"x\")"), "ERROR_ACCESS_DENIED");
  EXPECT_EQ(Printed("regdeletekey (" + kLocalMachine + ", \"Software\\Quillan Computer\\Printing\")"),
            "ERROR_ACCESS_DENIED");
  // The raw calls answer with the error's name, hlmset with a sentence holding its number, 5. The
  // line feed in the expected text is part of that message, since Printed removes only the final
  // line end.
  EXPECT_EQ(Printed("hlmset (\"Printing\", \"Last\", \"changed\")"),
            "CheckRegistry: Cannot open registry because 5\n");
  // Opening the key with 1 gives 0, the same answer the next test gets for a key that does not
  // exist, yet reading still works and finds the value untouched by the refused calls.
  EXPECT_EQ(Printed("(regopenkey (" + kLocalMachine + ", \"Software\", 1), hlmreg (\"Printing\", \"Last\"))"),
            "(0, kept)");
}

// The tuple's elements run from left to right and depend on that order. Four values are stored, so
// index 4 is past the end and gives an empty tuple; once "count" is deleted three remain and index
// 3 is past the end too. A key that still has a subkey cannot be deleted, so the parent is refused
// before its child goes. nrvreg reads the number 258 as empty text.
TEST_F(RegistryRun, RawKeysKeepValuesOfEveryKind) {
  std::string script =
      "let k = regcreatekey (" + kCurrentUser + ", \"Software\\Quillan Computer\\Raw\") in (k > 0, "
      "regsetvalue (k, \"plain\", \"abc\"), regsetvalueex (k, \"withnul\", \"abc\"), "
      "regsetvalue (k, \"count\", 258), regsetvalue (k, \"bytes\", hex2b \"00ff\"), "
      "regenumvalue (k, 0), regenumvalue (k, 1), regenumvalue (k, 2), regenumvalue (k, 4), "
      "nrvreg (\"Raw\", \"count\"), nrvreg (\"Raw\", \"plain\"), "
      "regdeletevalue (k, \"count\"), regdeletevalue (k, \"count\"), regenumvalue (k, 3), "
      "regenumkey (" + kCurrentUser + ", 0), regenumkey (" + kCurrentUser + ", 1), "
      "regclosekey k, regopenkey (" + kCurrentUser + ", \"Software\\Nobody\", 0), "
      "regdeletekey (" + kCurrentUser + ", \"Software\\Quillan Computer\"), "
      "regdeletekey (" + kCurrentUser + ", \"Software\\Quillan Computer\\Raw\"))";
  EXPECT_EQ(Printed(script),
            "(1, , , , , (plain, abc), (withnul, abc), (count, 258), (), , abc, , ERROR_FILE_NOT_FOUND, "
            "(), (Software, ), (), , 0, ERROR_ACCESS_DENIED, )");
}

TEST_F(RegistryRun, StringsAreStoredWithoutOrWithTheirNul) {
  // Only the file matters here, so the printed text is dropped; Printed still checks that the run
  // succeeded.
  Printed("let k = regcreatekey (" + kCurrentUser + ", \"Software\\Raw\") in "
          "(regsetvalue (k, \"plain\", \"abc\"), regsetvalueex (k, \"withnul\", \"abc\"))");
  std::string text = ReadFile(RegistryFile("user.reg"));
  // The file holds the bytes in hexadecimal: "abc" is 616263, and regsetvalueex adds the closing
  // 00. Reading the value back through a script would not show the difference, since both print as
  // abc.
  EXPECT_NE(text.find("V 1 616263 plain\n"), std::string::npos) << text;
  EXPECT_NE(text.find("V 1 61626300 withnul\n"), std::string::npos) << text;
}

TEST_F(RegistryRun, WrongArgumentsEndTheRunWithTheBuiltinsMessage) {
  // The cases cover both the number of operands and their types. Byte data is accepted by
  // regsetvalue but refused by regsetvalueex, and the messages are compared letter for letter,
  // spelling included.
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"nrvreg \"a\"", "nrvreg requires tuple of order 2"},
      {"nrvreg (\"a\", 1)", "nrvreg requires (string, string)"},
      {"nrvset (\"a\", \"b\")", "nrvset requires tuple of order 3"},
      {"nrvset (\"a\", \"b\", 1)", "nrvset requires (string, string, string|tuple)"},
      {"hlmreg (1, \"b\")", "hlmreg requires (string, string)"},
      {"hlmset (\"a\", \"b\", 1.5)", "hlmset requires (string, string, string|tuple)"},
      {"regcreatekey (\"a\", \"b\")", "regcreatekey requires (ref, string)"},
      {"regopenkey (1, \"b\")", "regopenkey requires tuple of order 3"},
      {"regclosekey \"a\"", "regclosekey requires ref"},
      {"regsetvalue (1, \"b\", 1.5)", "regsetvalue requires (ref, string, (ref, string or byte))"},
      {"regsetvalueex (1, \"b\", hex2b \"00\")", "regsetvalueex unsupported data for 3rd arguement"},
      {"regsetvalueex (1, \"b\")", "regsetvalueex requires tuple of order 3 (reg, string, data)"},
      {"regenumkey (1, \"b\")", "regenumkey requires (ref, ref)"},
      {"regenumvalue 1", "regenumvalue requires tuple of order 2"},
  };
  for (const Case& c : cases) {
    ZovRun run = RunScript("script.zov", c.script);
    std::string path = sandbox_.folder() + "/script.zov";
    EXPECT_EQ(run.exitCode, 1) << c.script;
    EXPECT_NE(sandbox_.ErrorLog().find(", " + path + " line 1, " + c.message + ", Command Line:"), std::string::npos)
        << c.script << "\nlog: " << sandbox_.ErrorLog();
  }
}

}  // namespace
