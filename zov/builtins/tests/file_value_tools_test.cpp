// The small file-value builtins and the selection builtins run from compiled scripts:
// saving data, mapping files and reading words from them, temporary names, closing, and
// the operand errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/dbfiles/database.h"
#include "zov/core/compile.h"
#include "zov/core/eval.h"
#include "zov/core/heap.h"
#include "zov/core/output.h"
#include "zov/core/symbols.h"
#include "zov/core/tests/zov_test_support.h"

namespace {

// Scripts are compiled and run inside the test process by RunScript, and the tests inspect the
// returned values directly or read the written files back with ReadWhole. Name bindings and the
// stack of selected outputs outlive a single RunScript call, so a test can set something up in one
// script and use it in the next, and has to pop what it pushed. Scripts that must fail go through
// FailsWith, which runs them in a child process and leaves this state as it was.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Adds the quotes and escapes nothing, so the path must not contain a double quote.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }
// The fixed text for other types makes a comparison fail readably instead of reading a value of
// the wrong type as a string.
std::string Text(RV v) { return v->type == STRING_RV ? StringText(v) : "(not a string)"; }

// Runs a script whose error ends the process; true when the error log gained the message.
bool FailsWith(const std::string& source, const std::string& message) {
  // The script exits the process, so it runs in a death test child that must end with code 1. The
  // parent then reads the error log the child wrote.
  EXPECT_EXIT(RunScript(source), ::testing::ExitedWithCode(1), "");
  // The comma after the message keeps a message that is only the beginning of a longer one from
  // matching.
  return ReadErrorLog().find(" line 1, " + message + ",") != std::string::npos;
}

TEST(FileValueTools, SaveWritesDataThatFileDwordAndWordReadBack) {
  std::string path = TestAppDataFolder() + "/saved.bin";
  EXPECT_EQ(Text(RunScript("save (" + Quoted(path) + ", \"ABCDEFG\")")), "");
  EXPECT_EQ(ReadWhole(path), "ABCDEFG");
  std::string map = "(file " + Quoted(path) + ")";
  // Values are read with the lowest byte first: A to D are 0x41 to 0x44, so offset 0 gives
  // 0x44434241. The file has 7 bytes, which makes 3 the last offset for a dword (bytes 3 to 6) and
  // 5 the last for a word.
  struct Case {
    std::string script;
    int32_t value;
  } cases[] = {
      {"dword (" + map + ", 0)", 0x44434241},
      {"dword (" + map + ", 3)", 0x47464544},
      {"word (" + map + ", 5)", 0x4746},
      {"dword ((s2b \"abcd\"), 0)", 0x64636261},
      {"invalid " + map, 0},
      {"invalid (file " + Quoted(TestAppDataFolder() + "/missing") + ")", 1},
  };
  for (const Case& c : cases) {
    RV v = RunScript(c.script);
    ASSERT_EQ(v->type, REF_RV) << c.script;
    EXPECT_EQ(IntegerOf(v), c.value) << c.script;
  }
  EXPECT_EQ(Text(RunScript("save (" + Quoted(path + "2") + ", (s2b \"bytes\"))")), "");
  EXPECT_EQ(ReadWhole(path + "2"), "bytes");
  // A file that cannot be created gives an error name as the result, while wrong operands end the
  // run.
  EXPECT_EQ(Text(RunScript("save (" + Quoted(TestAppDataFolder() + "/no/such/folder/x") + ", \"x\")")),
            "ERROR_PATH_NOT_FOUND");
}

TEST(FileValueTools, ClosedFileMapsHoldNoBytes) {
  std::string path = TestAppDataFolder() + "/mapped.txt";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the script maps it.
  std::ofstream(path) << "mapped";
  // The name m still refers to the map after the close, and converting it must give an empty
  // string.
  EXPECT_EQ(Text(RunScript("let m = file " + Quoted(path) + " in valof (close m; res b2s m)")), "");
}

TEST(FileValueTools, GettempnameMakesANewFileWithTheShortPrefix) {
  std::string folder = TestAppDataFolder() + "/temp";
  std::filesystem::create_directory(folder);
  std::string first = Text(RunScript("gettempname (" + Quoted(folder) + ", \"invoice\")"));
  std::string second = Text(RunScript("gettempname (" + Quoted(folder) + ", \"invoice\")"));
  // The prefix "invoice" is cut to its first three letters. rfind with position 0 matches only at
  // the start of the string.
  EXPECT_EQ(first.rfind(folder + "/inv", 0), 0u) << first;
  EXPECT_EQ(first.substr(first.size() - 4), ".TMP");
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_EQ(Text(RunScript("gettempname (" + Quoted(folder + "/missing") + ", \"x\")")), "ERROR_PATH_NOT_FOUND");
}

TEST(FileValueTools, ClosingAFileValueWritesItOutButTheSelectedOneCannotBeClosed) {
  std::string path = TestAppDataFolder() + "/closed.txt";
  RV file = MakeOutputFile(path.c_str());
  ASSERT_EQ(file->type, FILE_RV);
  // Binds the file value to a name, so that the separate scripts below all work on the same open
  // file.
  BindNames(FindSymbol("written", true), MakeLv(file));
  RunScript("pshsel written; \"into the file\"; popsel 0");
  // The select happens in the child process only, so the file is not selected here and the next
  // close succeeds.
  EXPECT_TRUE(FailsWith("select written; close written", "Attempt to close selected output"));
  RunScript("close written");
  EXPECT_EQ(ReadWhole(path), "into the file");
  EXPECT_EQ(static_cast<FileValue*>(file)->stream, nullptr);
}

TEST(FileValueTools, GetselectAnswersTheCurrentTarget) {
  RV collected = RunScript("let t = () in valof (pshsel t; res getselect 0)");
  EXPECT_EQ(collected->type, TUPLE_RV);
  // The pushed tuple is still selected after the script has ended. Once it is popped, getselect
  // answers ref 0.
  RunScript("popsel 0");
  RV window = RunScript("getselect 0");
  ASSERT_EQ(window->type, REF_RV);
  EXPECT_EQ(IntegerOf(window), 0);
}

TEST(FileValueTools, CorruptbyteFlipsBitTwoOfTheRecordsFirstByte) {
  std::string folder = TestAppDataFolder() + "/database";
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(CreateDatabase(folder, dbfiles::Variant::Acc));
  // opentarvo is given no path, so the new database's folder has to be the current one.
  std::filesystem::current_path(folder);
  // The nested lets fix the order: the record is stored, its bytes are read into before, and only
  // then does corruptbyte change it.
  RV bytes = RunScript(
      "let dds = (\"AB\", (\"code\", 1, 6), (\"name\", 2, 11)) in let o = opentarvo () in "
      "let a = putr (dds, (\"R1\", \"one\")) in let before = readbytes a in "
      "valof (corruptbyte a; res (before, readbad a))");
  ASSERT_EQ(bytes->type, TUPLE_RV);
  ASSERT_EQ(ItemValue(bytes, 0)->type, BYTE_RV);
  ASSERT_EQ(ItemValue(bytes, 1)->type, BYTE_RV);
  ByteValue* before = AsByte(ItemValue(bytes, 0));
  ByteValue* after = AsByte(ItemValue(bytes, 1));
  ASSERT_GT(before->length, 0);
  ASSERT_GT(after->length, 0);
  // Bit two has the value 4, and the exclusive or holds whether the bit was set or clear
  // beforehand.
  EXPECT_EQ(after->data[0], before->data[0] ^ 4);
  RunScript("closetarvo ()");
}

TEST(FileValueTools, OperandErrors) {
  // The bounds cases count the whole value: a dword at offset 1 of 4 bytes would need 5, and so
  // would a word at offset 3. The popsel case needs an empty stack, so a selection left behind by
  // an earlier test would break it.
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"select \"x\"", "select requires file or child or ref"},
      {"pshsel \"x\"", "pshsel requires child window, file or ref 0"},
      {"popsel 0", "popsel empty selection stack"},
      {"flush 1", "flush requires file"},
      {"close \"x\"", "close requires file object"},
      {"file 1", "file requires string"},
      {"invalid 1", "invalid requires filemap"},
      {"save 1", "save requires 2-tuple"},
      {"save (1, 2)", "save requires a string a 1st argument"},
      {"save (\"x\", 2)", "save requires (string, byte|image|string|file)"},
      {"dword 1", "dword requires 2-tuple"},
      {"dword ((s2b \"abcd\"), 1)", "dword bounds exceeded"},
      {"dword ((s2b \"abcd\"), -1)", "dword bounds exceeded"},
      {"word ((s2b \"abcd\"), 3)", "word bounds exceeded"},
      {"word (\"abcd\", 0)", "word requires filemap & ref"},
      {"gettempname \"x\"", "gettempname requires tuple of order 2 (string, string)"},
      {"corruptbyte \"x\"", "corruptbyte requires ref"},
  };
  for (const Case& c : cases) EXPECT_TRUE(FailsWith(c.script, c.message)) << c.script;
}

}  // namespace
