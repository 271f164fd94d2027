// The ETRStore builtins seen from scripts run by the real zov program: what a script
// prints, the store files it leaves, damaged images, and the run-time errors of bad calls.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

// Gives a value as its four bytes, lowest first, the form in which the tests expect words in the
// store files: 1024 is 0x400 and becomes 00 04 00 00. The cast keeps just the low eight bits of
// each shift.
std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// later zov run opens the file. A failed open is not reported here; it shows only in what the
// caller then expects.
void AppendToFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// The tuple r is bound before closeetrstore runs, because its reads need the open store. Data is
// 1036 bytes: 1024 zero bytes in front and the 12-byte image of an empty tuple. The index holds
// one word for each Id from 0, so Id 1 has the second word, 1024, where its image starts, and the
// file is 8 bytes long.
TEST(EtrStoreBuiltins, EmptyTupleIsTheFirstRecordOfANewStore) {
  ZovSandbox sandbox;
  ZovRun run = sandbox.RunText(
      "let o = valof (openetrstore (); res 0) in let id = etrput () in "
      "let r = (id, etrget id, etrsize id, etrstoresizes ()) in valof (closeetrstore (); res r)");
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.out, "(1, (), 12, (1036, 8, 0, 0))\r\n");
  std::string data = ReadFile(sandbox.folder() + "/ETRStore/data.etr");
  ASSERT_EQ(data.size(), 1036u);
  EXPECT_EQ(data.substr(0, 1024), std::string(1024, '\0'));
  EXPECT_EQ(data.substr(1024, 4), U32(12));
  EXPECT_EQ(ReadFile(sandbox.folder() + "/ETRStore/index.etr"), U32(0) + U32(1024));
}

// The expected sizes follow from the images: 12 header bytes, then 5 bytes and the payload for
// each element. The first tuple takes 67 (7 for "ab", 9 for 5, 39 for the nested tuple), "x" 18
// and 7 takes 21, so data ends at 1024 + 67 + 18 + 21 = 1130. Replacing "x" by "y" leaves that
// size alone.
TEST(EtrStoreBuiltins, PutGetReplaceDeleteAndCompress) {
  ZovSandbox sandbox;
  // Tuples are kept whole (nested tuples, reals, strings); a replacement of the same image
  // length stays in place, a longer one moves and frees its old block; freed Ids come back.
  ZovRun run = sandbox.RunText(
      "let o = valof (openetrstore (); res 0) and one = fn x . () au x in "
      "let a = etrput (\"ab\", 5, (1, 2.5)) in let b = etrput (one \"x\") in let c = etrput (one 7) in valof ("
      "(\"get\", etrget a, etrget b, etrget 99);"
      "(\"next\", etrnext 0, etrnext a, etrnext c);"
      "(\"in place\", etrputback (one \"y\", b), etrget b, (etrstoresizes ()) 0);"
      "(\"moved\", etrputback ((\"longer\", 1), b), etrget b, etrsize b, etrfreestats ());"
      "(\"unused\", etrputback (one 1, 40));"
      "etrdelete a;"
      "(\"deleted\", etrget a, etrnext 0, etrfreestats ());"
      "(\"reused\", etrput (3, 4));"
      "etrcompress ();"
      "(\"compressed\", etrget 1, etrget b, etrget c, etrfreestats (), etrstoresizes ());"
      "closeetrstore ();"
      "res ())");
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  const std::string script = sandbox.folder() + "/script.zov";
  // The longer tuple takes 32 bytes and frees a block of 18; deleting a frees 67. Compressing
  // leaves just the live images, 1024 + 30 + 32 + 21 = 1107, with no free blocks, and an index of
  // 16 bytes for Ids 0 to 3. A successful etrputback prints as nothing, while an unused Id gives a
  // message as its result and the script goes on. etrnext starts from 0 and also answers 0 after
  // the last Id.
  EXPECT_EQ(run.out,
            "(get, (ab, 5, (1, 2.500000)), (x), ())"
            "(next, 1, 2, 0)"
            "(in place, , (y), 1130)"
            "(moved, , (longer, 1), 32, ((18, 1)))"
            "(unused, " + script + " line 1, etrputback - Id 40 null)"
            "(deleted, (), 2, ((18, 1), (67, 1)))"
            "(reused, 1)"
            "(compressed, (3, 4), (longer, 1), (7), (), (1107, 16, 0, 0))()\r\n");
}

// Flipping one bit of the last byte alters the integer 12 but no stated length, so the checksum
// alone can refuse the image. At 29 bytes the image is well below the 8192 up to which checksums
// are tested. The failure comes back as a string that the script prints, so the exit code stays 0.
TEST(EtrStoreBuiltins, ADamagedImageIsReportedByItsResult) {
  ZovSandbox sandbox;
  ZovRun first = sandbox.RunText("let o = valof (openetrstore (); res 0) in etrput (\"abc\", 12)");
  ASSERT_EQ(first.exitCode, 0) << first.err << sandbox.ErrorLog();
  const std::string path = sandbox.folder() + "/ETRStore/data.etr";
  std::string data = ReadFile(path);
  data[data.size() - 1] ^= 1;
  std::ofstream(path, std::ios::binary) << data;
  ZovRun second = sandbox.RunText("let o = valof (openetrstore (); res 0) in etrget 1");
  EXPECT_EQ(second.exitCode, 0) << second.err << sandbox.ErrorLog();
  EXPECT_EQ(second.out, "TupleFromETR checksum failure\r\n");
}

// The first run leaves Id 1 freed and Id 2 in use, and the test then puts a zero word on top. The
// next etrput must pass over the zero and hand out 1, since 0 is what etrnext takes as its start
// and gives as its end. The put after it finds no freed Id left and gets the new Id 3.
TEST(EtrStoreBuiltins, AZeroOnTheFreedIdStackIsSkipped) {
  ZovSandbox sandbox;
  ZovRun first = sandbox.RunText(
      "let o = valof (openetrstore (); res 0) in valof (etrput (1, 1); etrput (2, 2); etrdelete 1; res ())");
  ASSERT_EQ(first.exitCode, 0) << first.err << sandbox.ErrorLog();
  AppendToFile(sandbox.folder() + "/ETRStore/admin.etr", U32(0));
  ZovRun second = sandbox.RunText(
      "let o = valof (openetrstore (); res 0) in let id = etrput (3, 3) in (id, etrget id, etrput (4, 4))");
  EXPECT_EQ(second.exitCode, 0) << second.err << sandbox.ErrorLog();
  EXPECT_EQ(second.out, "(1, (3, 3), 3)\r\n");
}

// The cases also fix which check comes first. With the store closed, etrget "x" complains about
// the store, but etrnext "x" and etrsize "x" complain about the operand.
TEST(EtrStoreBuiltins, BadCallsEndTheScript) {
  struct Case {
    std::string script;
    const char* message;  // after "<script> line 1, "
  };
  const std::string open = "let o = valof (openetrstore (); res 0) in ";
  const Case cases[] = {
      {"closeetrstore ()", "closeetrstore requires data.etr to be open"},
      {"etrput ()", "etrput requires data.etr to be open"},
      {"etrget \"x\"", "etrget requires data.etr to be open"},
      {"etrputback ((), 1)", "etrputback requires data.etr to be open"},
      {"etrdelete 1", "etrdelete requires data.etr to be open"},
      {"etrstoresizes ()", "etrstoresizes requires data.etr to be open"},
      {"etrfreestats ()", "etrfreestats requires data.etr to be open"},
      {"etrcompress ()", "etrcompress requires data.etr to be open"},
      {"etrnext \"x\"", "etrnext requires ref rv"},
      {"etrsize \"x\"", "etrsize requires ref rv"},
      {"etrnext 1", "etrnext requires data.etr to be open"},
      {"etrsize 1", "etrsize requires data.etr to be open"},
      {open + "openetrstore ()", "openetrstore requires data.etr to be closed"},
      {open + "etrput 5", "ETR Argument non-tuple"},
      {open + "etrputback (1, 2, 3)", "etrputback requires tuple of order 2"},
      {open + "etrputback ((), \"x\")", "etrputback - 2nd arg non-ref"},
      {open + "etrdelete \"x\"", "etrdelete requires ref rv"},
      {open + "etrget 1.5", "etrget requires ref rv"},
      {open + "valof (etrput (); etrput (); etrdelete 1; res etrsize 1)", "etrsize Id 1 zero pointer"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
