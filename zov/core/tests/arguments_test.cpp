// The builtin argument contract: what each type code gives, the messages of a wrong
// argument, and that a destination of the wrong type does not compile.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "zov/core/arguments.h"
#include "zov/core/builtinregistry.h"
#include "zov/core/tests/zov_test_support.h"

namespace {

// css (number, integer, text, tuple) prints what it was given.
RV PrintArguments(Operand* operand, Operand*) {
  // Four type codes give five names: one for each tuple element, after a leading one that is not
  // used here.
  auto [arguments, number, integer, text, tuple] = Arguments<NUM_RV, REF_RV, STRING_RV, TUPLE_RV>(operand, "css");
  // std::to_string writes a double with six decimals, so 2.5 is expected back as "2.500000". The
  // tuple adds its element count, so (1, 2, 3) shows as 3.
  std::string printed = std::to_string(number) + " " + std::to_string(integer) + " " + std::string(text) + " " +
                        std::to_string(AsTuple(tuple)->order);
  return MakeString(printed.c_str());
}

// unamp text: the text's length.
RV TextLength(Operand* operand, Operand*) {
  return MakeInteger(static_cast<int32_t>(Argument<STRING_RV>(operand, "unamp").size()));
}

// htmltag (1, 2, ..., 12): twelve integers.
RV Twelve(Operand* operand, Operand*) {
  // The results are dropped; the call is made for its checks, with enough positions to reach the
  // "11th" and "12th" operand messages.
  Arguments<REF_RV, REF_RV, REF_RV, REF_RV, REF_RV, REF_RV, REF_RV, REF_RV, REF_RV, REF_RV, REF_RV, REF_RV>(operand,
                                                                                                      "htmltag");
  return UnitValue;
}

const BuiltinBinding kContractBuiltins[] = {{"css", PrintArguments}, {"unamp", TextLength}, {"htmltag", Twelve}};
// A namespace-scope object, so the table is registered before a test runs a script that uses these
// keywords.
BuiltinModule ContractBuiltinModule(kContractBuiltins);

TEST(Arguments, EachTypeGivesWhatTheBuiltinWorksWith) {
  EXPECT_STREQ(StringText(RunScript("css (2.5, 7, \"text\", (1, 2, 3))")), "2.500000 7 text 3");
  EXPECT_EQ(IntegerOf(RunScript("unamp \"four\"")), 4);
}

TEST(Arguments, AWrongArgumentEndsTheRunNamingTheBuiltin) {
  struct Case {
    std::string script;
    std::string message;
  };
  // A bare integer is a REF_RV and does not pass for a NUM_RV, so css (2, ...) fails on its 1st
  // operand. A value that is no tuple and tuples of three or five elements share one message, the
  // one asking for a 4-tuple.
  const Case cases[] = {
      {"unamp 1", std::string("unamp, ") + TypeName(REF_RV)},
      {"css 1", "css requires a 4-tuple"},
      {"css (2.5, 7, \"text\")", "css requires a 4-tuple"},
      {"css (2.5, 7, \"text\", (1, 2), 5)", "css requires a 4-tuple"},
      {"css (2, 7, \"text\", (1, 2))", std::string("css, ") + TypeName(REF_RV) + " as 1st operand"},
      {"css (2.5, 7, 8, (1, 2))", std::string("css, ") + TypeName(REF_RV) + " as 3rd operand"},
      {"htmltag (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, \"11\", 12)", std::string("htmltag, ") + TypeName(STRING_RV) + " as 11th operand"},
      {"htmltag (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1.5)", std::string("htmltag, ") + TypeName(NUM_RV) + " as 12th operand"},
  };
  for (const Case& c : cases) {
    // Messages with "requires" are matched as they stand; the others are the tail of a type error,
    // so "unamp, ..." becomes "Invalid type for unamp, ...".
    std::string expected = c.message.find("requires") == std::string::npos ? "Invalid type for " + c.message : c.message;
    // EXPECT_EXIT runs the script in a child process, since the error ends the process, and
    // searches the child's error output for the pattern.
    EXPECT_EXIT(RunScript(c.script), ::testing::ExitedWithCode(1), "line 1, " + expected) << c.script;
  }
}

// Compiles source against the contract; true when it compiles.
bool Compiles(const std::string& body) {
  std::string folder = TestAppDataFolder();
  std::string path = folder + "/contract.cpp";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the compiler reads it.
  std::ofstream(path) << "#include \"zov/core/arguments.h\"\nvoid Use(Operand* o) {\n" << body << "\n}\n";
  // -fsyntax-only checks the types without producing an object file. Diagnostics go to a log,
  // which keeps the expected failures out of the test output.
  std::string command = std::string(TARVO_CXX) + " -std=c++20 -fsyntax-only -I\"" + getenv("TARVO_SOURCE") + "\" \"" +
                        path + "\" 2> \"" + folder + "/contract.log\"";
  return std::system(command.c_str()) == 0;
}

TEST(Arguments, ADestinationOfTheWrongTypeDoesNotCompile) {
  // Correct uses must compile first. With a broken include path or compiler command the wrong uses
  // below would fail too, and the test would pass for the wrong reason.
  ASSERT_TRUE(Compiles("double d = Argument<NUM_RV>(o, \"x\"); std::string_view s = Argument<STRING_RV>(o, \"x\");\n"
                       "BufStream* f = Argument<FILE_RV>(o, \"x\"); ByteValue* b = Argument<BYTE_RV>(o, \"x\");\n"
                       "auto [t, n, i] = Arguments<NUM_RV, I64_RV>(o, \"x\"); int64_t j = i;\n"
                       "(void)d; (void)s; (void)f; (void)b; (void)t; (void)n; (void)j;"));
  // Each body has one mismatch between type code and destination. The last asks for three names
  // from a single type code, which gives two.
  for (const char* wrong : {
           "const char* text = Argument<REF_RV>(o, \"x\");",
           "std::string_view text = Argument<REF_RV>(o, \"x\");",
           "double* number = Argument<STRING_RV>(o, \"x\");",
           "BufStream* stream = Argument<REF_RV>(o, \"x\");",
           "ByteValue* bytes = Argument<STRING_RV>(o, \"x\");",
           "auto [t, a, b] = Arguments<REF_RV>(o, \"x\");",
       })
    EXPECT_FALSE(Compiles(wrong)) << wrong;
}

}  // namespace
