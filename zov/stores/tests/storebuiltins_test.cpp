// The store and tree builtins seen from scripts run by the real zov program: what a script
// prints, the files it leaves, and the run-time errors of bad calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "zov/main/tests/run_zov.h"
#include "zov/stores/tests/tempfolder.h"

namespace {

// The walks give pairs in key order, then in reverse. The pair (fig, 0) is missing from both
// although bdiagmap lists it, so a walk passes over value 0. After the bdel only (pear, 3) is left
// under that key.
TEST(StoreBuiltins, BStarTreeAddWalkDiagnoseAndClose) {
  ZovSandbox sandbox;
  ZovRun run = sandbox.RunText(
      "let t = bopen \"tree.bt\" and out = () in valof ("
      "badd (\"pear\", 2); badd (\"apple\", 1); badd (\"pear\", 3); badd (\"fig\", 0); "
      "bmap (\"a\", \"z\", (fn x . valof (out := out au x; res 1))); "
      "bmapb (\"a\", \"z\", (fn x . valof (out := out au x; res 1))); "
      "bdel (\"pear\", 2); bmap (\"p\", \"q\", (fn x . valof (out := out au x; res 0))); "
      "bdiagmap (); bclose t; res out)");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "((apple, 1), (pear, 2), (pear, 3), (pear, 3), (pear, 2), (apple, 1), (pear, 3))\r\n")
      << run.err;
  std::string tree = ReadFile(sandbox.folder() + "/tree.bt");
  // Two units of 131072 bytes: the header and the root node. The header's second u32 is the root's
  // offset, 0x20000 = 131072.
  EXPECT_EQ(tree.size(), 262144u);
  EXPECT_EQ(tree.substr(0, 8), std::string("\x08\0\0\0\0\0\x02\0", 8));
  // The node size counts its 8-byte head and 12 bytes plus the key for each entry: 8 + 17 + 15 +
  // 16 = 56.
  EXPECT_EQ(ReadFile(sandbox.folder() + "/btreediagmap.txt"),
            "Examining Node at offset 131072, size = 56\r\n"
            "apple, 1\r\n"
            "fig, 0\r\n"
            "pear, 3\r\n"
            "Finished with Node at offset 131072\r\n");
}

TEST(StoreBuiltins, B64TreeWithInteger64Values) {
  ZovSandbox sandbox;
  // binstoresizes gives integer64 values: the new store's free.bin size is a zero to add to.
  ZovRun run = sandbox.RunText(
      "let s = valof (openbinstore \"s\"; res 0) in "
      "let z = (binstoresizes ()) 2 and t = b64open \"tree.b64\" and out = () in valof ("
      "b64add (t, \"pear\", z + 2); b64add (t, \"apple\", z + 1); b64add (t, \"pear\", z + 3); "
      "b64del (t, \"pear\", z + 2); "
      "b64fwd (t, \"\", \"z\", (fn x . valof (out := out au x; res 1))); "
      "b64bck (t, \"\", \"z\", (fn x . valof (out := out au x; res 1))); "
      "out := out au (b64diagnose t); b64close t; res out)");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The deleted (pear, 2) is gone from both walks, but the node still counts 3 entries, because a
  // B64 delete only marks the value.
  EXPECT_EQ(run.out, "((apple, 1), (pear, 3), (pear, 3), (apple, 1), ((0, 3)))\r\n") << run.err;
  EXPECT_EQ(ReadFile(sandbox.folder() + "/tree.b64").size(), 524288u);
}

// A new store has 1024 zero bytes of data and one 8-byte index slot, for Id 0. The sizes are
// listed as data, index, free, admin and sizes. An Id beyond the index has size 0, and binnext
// gives 0 when no Id follows.
TEST(StoreBuiltins, BinStoreOpensItsFolder) {
  ZovSandbox sandbox;
  ZovRun run = sandbox.RunText(
      "let o = valof (openbinstore \"store\"; res 0) in let s = binstoresizes () and f = binfreestats () "
      "and n = binnext 0 and z = binsize 3 in valof (closebinstore (); res (s, f, n, z))");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "((1024, 8, 0, 0, 0), (), 0, 0)\r\n") << run.err;
  EXPECT_EQ(ReadFile(sandbox.folder() + "/store/data.bin"), std::string(1024, '\0'));
  EXPECT_EQ(ReadFile(sandbox.folder() + "/store/index.bin"), std::string(8, '\0'));
}

TEST(StoreBuiltins, BinCompressEndsTheIndexAtTheHighestIdInUse) {
  ZovSandbox sandbox;
  std::string puts;
  // Each record has its own length and letter, so the sizes and bytes checked below show which
  // records were kept.
  for (int i = 0; i < 5; ++i) puts += "binput (s2b \"" + std::string(24 + i, static_cast<char>('a' + i)) + "\"); ";
  // Ids 1-5 of 24-28 bytes; the two highest and Id 2 are freed.
  ZovRun run = sandbox.RunText(
      "let o = valof (openbinstore \"s\"; res 0) in valof (" + puts +
      "bindelete 2; bindelete 4; bindelete 5; (binstoresizes ()); bincompress ();"
      "(binstoresizes (), binfreestats (), binnext 1, binnext 3, binsize 3);"
      "(binput (s2b \"" + std::string(30, 'f') + "\"), binstoresizes ());"
      "res (binput (s2b \"" + std::string(24, 'g') + "\"), binput (s2b \"" + std::string(24, 'h') + "\"), "
      "binput (s2b \"" + std::string(24, 'i') + "\")))");
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  // After compaction index.bin holds slots 0-3 and admin.bin the freed Ids 2, 4 and 5;
  // sizes.bin is left as it was. The freed Ids come back from the top of the stack.
  EXPECT_EQ(run.out,
            "12345(1154, 48, 232, 24, 48)"
            "((1074, 32, 0, 24, 48), (), 3, 0, 26)"
            "(5, (1104, 48, 0, 16, 48))"
            "(4, 2, 6)\r\n");
  // Id 3's record now follows Id 1's directly, and the later records went in after them.
  EXPECT_EQ(ReadFile(sandbox.folder() + "/s/data.bin").substr(1024, 50),
            std::string(24, 'a') + std::string(26, 'c'));
}

struct ErrorCase {
  std::string script;
  const char* message;  // after "<script> line 1, "
};

TEST(StoreBuiltins, BadCallsEndTheScript) {
  const ErrorCase cases[] = {
      {"badd (\"k\", 1)", "btree not open"},
      {"let t = bopen \"t.bt\" in badd (\"k\", \"v\")", "badd requires ref as 2nd arg"},
      {"let t = bopen \"t.bt\" in badd \"k\"", "badd requires tuple of order 2"},
      {"let t = bopen \"t.bt\" in valof (badd (\"a\", 1); "
       "bmap (\"a\", \"z\", (fn x . valof (badd (\"b\", 2); res 1))); res 0)",
       "badd can not called whilst bmap is still executing"},
      {"let t = bopen \"t.bt\" in badd (\"" + std::string(1012, 'k') + "\", 1)",
       "badd key too large size = 1012, max size allowed = 1011"},
      {"bopen 7", "bopen requires string"},
      {"binput \"abc\"", "binput requires byte data"},
      {"closebinstore ()", "closebinstore requires data.bin to be open"},
      {"binnext \"x\"", "binnext requires ref rv"},
      {"let o = valof (openbinstore \"s\"; res 0) in openbinstore \"s\"", "openbinstore requires data.bin to be closed"},
      {"let o = valof (openbinstore \"s\"; res 0) in binputback (1, 2, 3)", "binputback requires tuple of order 2"},
      {"b64open 1", "b64open requires string"},
  };
  for (const ErrorCase& c : cases) ExpectRunTimeError(c.script, c.message);
}

// A file (or, without bytes, a folder) laid out in the sandbox before the script runs.
struct Fixture {
  std::string name;
  std::optional<std::string> bytes;
};

struct OpenCase {
  // Names the case in the output of a failed check.
  const char* what;
  std::vector<Fixture> fixtures;
  std::string script;
  // The run-time error's message, or empty when the script succeeds and prints out.
  std::string error;
  // True when the message is preceded by the script's path and line. In the table some open errors
  // have that prefix and others, such as a missing companion file, don't.
  bool error_names_script;
  std::string out;
  // A file the open made, with its size.
  std::optional<std::pair<std::string, int64_t>> made;
};

// Each case gets its own sandbox: the fixtures are laid out, the script runs in it, and then the
// exit code, the output or error log, and the size of a newly made file are checked.
TEST(StoreBuiltins, OpenErrorsOfTheFourStores) {
  const std::string head(1024, '\0');
  // Left without a value, which makes a Fixture a folder instead of a file.
  const std::optional<std::string> folder;
  // The damaged cases are built byte by byte. In the binstore case index slot 1 points at 1024 but
  // sizes.bin says 5 for a 24-byte record. In the etrstore case the record's own length says 5,
  // less than its 12-byte head. The b64 header gives a root at 262144 in a file of only 8 bytes.
  const OpenCase cases[] = {
      {"binstore, missing parent folder", {}, "openbinstore \"nosuch\\store\"",
       "openbinstore can not create directory binstore because ERROR_PATH_NOT_FOUND", true, "", {}},
      {"binstore, missing folder and files are made", {}, "valof (openbinstore \"store\"; res binstoresizes ())",
       "", false, "(1024, 8, 0, 0, 0)", {{"store/sizes.bin", 0}}},
      {"binstore, a file where the folder should be", {{"store", "x"}}, "openbinstore \"store\"",
       "openbinstore cant create store\\data.bin because ERROR_PATH_NOT_FOUND", false, "", {}},
      {"binstore, data.bin without its companions", {{"store", folder}, {"store/data.bin", head}},
       "openbinstore \"store\"", "openbinstore store\\index.bin - ERROR_FILE_NOT_FOUND", false, "", {}},
      {"binstore, a damaged length",
       {{"store/data.bin", head + std::string(24, 'a')}, {"store/index.bin", LittleEndian(0, 8) + LittleEndian(1024, 8)},
        {"store/sizes.bin", LittleEndian(0, 8) + LittleEndian(5, 8)}, {"store/free.bin", ""}, {"store/admin.bin", ""}},
       "valof (openbinstore \"store\"; res binget 1)", "BINGet Id 1, p = 1024, size 5", false, "", {}},
      {"etrstore, missing folder and files are made", {}, "valof (openetrstore (); res etrstoresizes ())",
       "", false, "(1024, 4, 0, 0)", {{"ETRStore/admin.etr", 0}}},
      {"etrstore, a file where the folder should be", {{"ETRStore", "x"}}, "openetrstore ()",
       "openetrstore cant create ETRStore\\data.etr because ERROR_PATH_NOT_FOUND", false, "", {}},
      {"etrstore, data.etr without its companions", {{"ETRStore/data.etr", head}}, "openetrstore ()",
       "openetrstore ETRStore\\index.etr - ERROR_FILE_NOT_FOUND", false, "", {}},
      {"etrstore, a damaged length",
       {{"ETRStore/data.etr", head + LittleEndian(5, 4) + std::string(8, '\0')}, {"ETRStore/index.etr", LittleEndian(0, 4) + LittleEndian(1024, 4)},
        {"ETRStore/free.etr", ""}, {"ETRStore/admin.etr", ""}},
       "valof (openetrstore (); res etrget 1)", "ETRGet Id 1, p = 1024, size 5", false, "", {}},
      {"b* tree, missing folder", {}, "bopen \"nosuch\\t.bt\"",
       "bopen can not open file nosuch\\t.bt because ERROR_PATH_NOT_FOUND", true, "", {}},
      {"b* tree, missing file is made", {}, "let t = bopen \"t.bt\" in \"made\"", "", false, "made", {{"t.bt", 262144}}},
      {"b* tree, a file where a folder should be", {{"afile", "x"}}, "bopen \"afile\\t.bt\"",
       "bopen can not open file afile\\t.bt because ERROR_PATH_NOT_FOUND", true, "", {}},
      {"b* tree, a folder where the file should be", {{"t.bt", folder}}, "bopen \"t.bt\"",
       "bopen can not open file t.bt because ERROR_ACCESS_DENIED", true, "", {}},
      {"b* tree, a damaged header", {{"t.bt", std::string(10, 'x')}}, "bopen \"t.bt\"",
       "Reading B* tree node failed because Size of file less than seek size", false, "", {}},
      {"b64 tree, missing folder", {}, "b64open \"nosuch\\t.b64\"",
       "b64open can not open file nosuch\\t.b64 because ERROR_PATH_NOT_FOUND", true, "", {}},
      {"b64 tree, missing file is made", {}, "b64diagnose (b64open \"t.b64\")", "", false, "((0, 0))",
       {{"t.b64", 524288}}},
      {"b64 tree, a file where a folder should be", {{"afile", "x"}}, "b64open \"afile\\t.b64\"",
       "b64open can not open file afile\\t.b64 because ERROR_PATH_NOT_FOUND", true, "", {}},
      {"b64 tree, a damaged header", {{"t.b64", LittleEndian(262144, 8)}}, "b64open \"t.b64\"",
       "SetFilePointerEx in ReadB64Node failed because ERROR_HANDLE_EOF", false, "", {}},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZovSandbox sandbox;
    for (const Fixture& fixture : c.fixtures) {
      const std::filesystem::path path = sandbox.folder() + "/" + fixture.name;
      // A file needs its parent folder made first, while a folder fixture is made itself. The
      // sandbox folder already exists, and create_directories accepts that.
      std::filesystem::create_directories(fixture.bytes ? path.parent_path() : path);
      // The unnamed stream is closed at the end of the statement, so the bytes are on file before
      // zov runs.
      if (fixture.bytes) std::ofstream(path, std::ios::binary) << *fixture.bytes;
    }
    // The full path is kept because some messages begin with it.
    const std::string script = sandbox.WriteScript("script.zov", c.script);
    ZovRun run = sandbox.Run({script});
    if (c.error.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
      EXPECT_EQ(run.out, c.out + "\r\n");
    } else {
      EXPECT_EQ(run.exitCode, 1);
      const std::string message = (c.error_names_script ? script + " line 1, " : "") + c.error;
      // Searching with the separator before the message and the Command Line label after it makes
      // the whole text match, not just a part. It also shows whether the script prefix is there
      // when it shouldn't be.
      EXPECT_NE(sandbox.ErrorLog().find(", " + message + ", Command Line:"), std::string::npos) << sandbox.ErrorLog();
    }
    if (c.made) {
      // With an error code, file_size returns its error value for a missing file instead of
      // throwing, so the check fails and the remaining cases still run.
      std::error_code missing;
      EXPECT_EQ(std::filesystem::file_size(sandbox.folder() + "/" + c.made->first, missing), c.made->second);
    }
  }
}

}  // namespace
