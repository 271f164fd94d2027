// The store and tree builtins seen from scripts run by the real zov program: what a script
// prints, the files it leaves, and the run-time errors of bad calls.
#include <gtest/gtest.h>

#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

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
  EXPECT_EQ(tree.size(), 262144u);
  EXPECT_EQ(tree.substr(0, 8), std::string("\x08\0\0\0\0\0\x02\0", 8));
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
  EXPECT_EQ(run.out, "((apple, 1), (pear, 3), (pear, 3), (apple, 1), ((0, 3)))\r\n") << run.err;
  EXPECT_EQ(ReadFile(sandbox.folder() + "/tree.b64").size(), 524288u);
}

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

}  // namespace
