// shortcut and createzone in scripts run by the zov program: the shortcut files are read
// back with lnkinfo (which does not show the show command: that is read from the header).
#include <gtest/gtest.h>

#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

// Zov has no escapes in its strings: these paths hold doubled backslashes, as lnkinfo shows.
const std::string kTarget = "C:\\\\Apps\\\\zov.exe";
const std::string kFolder = "C:\\\\Apps";

// lnkinfo's lines of the link information, from the local path on.
std::string LinkStrings(const ZovSandbox& sandbox, const std::string& script) {
  ZovRun run = sandbox.RunText(script);
  EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.err << sandbox.ErrorLog();
  // The script names x.lnk without a folder, so the file is expected in the sandbox's own folder.
  ZovRun info = sandbox.Run({sandbox.folder() + "/x.lnk"}, {}, "/usr/bin/lnkinfo");
  EXPECT_EQ(info.exitCode, 0) << info.out << info.err;
  size_t local = info.out.find("\tLocal path");
  // Without a local path the whole output is returned, so the failed comparison shows what lnkinfo
  // did print.
  return local == std::string::npos ? info.out : info.out.substr(local);
}

// The icon elements are pasted in as script text after six fixed ones, so "1" makes a tuple of 7
// and "1, \"other.ico\", 2" one of 9, the two sizes that shortcut takes.
std::string Shortcut(const std::string& icon_elements) {
  return "shortcut (\"" + kTarget + "\", \"x.lnk\", \"Zov\", \"" + kFolder + "\", \"a.zov\", 3, " + icon_elements + ")";
}

TEST(ShellBuiltinsRun, TheShortcutHoldsTargetDescriptionFolderArgumentsShowCommandAndIcon) {
  struct Case {
    std::string icon_elements;
    // Empty where the shortcut must carry no icon location: the first icon element is 0, or the
    // index is -1.
    std::string icon_lines;
  } cases[] = {
      {"1", "\tIcon location\t\t\t: " + kTarget + "\n"},
      {"0", ""},
      {"0, \"other.ico\", 2", ""},
      {"1, \"other.ico\", 2", "\tIcon location\t\t\t: other.ico\n"},
      {"1, \"other.ico\", -1", ""},
  };
  for (const Case& c : cases) {
    // A new sandbox for each case keeps a shortcut left by the previous case from being read as
    // this one's.
    ZovSandbox sandbox;
    EXPECT_EQ(LinkStrings(sandbox, Shortcut(c.icon_elements)),
              "\tLocal path\t\t\t: " + kTarget + "\n\tDescription\t\t\t: Zov\n\tWorking directory\t\t: " + kFolder +
                  "\n\tCommand line arguments\t\t: a.zov\n" + c.icon_lines + "\n")
        << c.icon_elements;
    const std::string bytes = ReadFile(sandbox.folder() + "/x.lnk");
    // The icon index is the four bytes at 56 and the show command the four at 60, so the header
    // must reach past 64 before either is indexed. Only the low byte of each little-endian value
    // is compared, which is enough for 0, 2 and 3.
    ASSERT_GT(bytes.size(), 64u);
    EXPECT_EQ(bytes[60], 3) << "the show command";
    // An index given with a leading 0 or as -1 leaves zero in the header.
    EXPECT_EQ(bytes[56], c.icon_elements == "1, \"other.ico\", 2" ? 2 : 0) << "the icon index";
  }
}

// The messages count elements from zero: parameter 5 is the sixth element, the show command, and 8
// is the ninth, the icon index. Eight elements are refused as a whole, before any single type is
// named.
TEST(ShellBuiltinsRun, WrongElementsEndTheRun) {
  struct Case {
    std::string script;
    std::string message;
  } cases[] = {
      {"shortcut \"x.lnk\"", "shortcut requires tuple"},
      {"shortcut (\"a\", \"x.lnk\", \"Zov\", \"f\", \"a.zov\", 1, 1, \"i.ico\")",
       "shortcut requires tuple of order 7 or 9"},
      {"shortcut (\"a\", \"x.lnk\", \"Zov\", \"f\", \"a.zov\", \"1\", 1)", "shortcut parameter 5 must be ref"},
      {"shortcut (\"a\", \"x.lnk\", 2, \"f\", \"a.zov\", \"1\", 1)", "shortcut parameter 2 must be string"},
      {"shortcut (\"a\", \"x.lnk\", \"Zov\", \"f\", \"a.zov\", 1, 1, 7, 0)", "shortcut parameter 7 must be string"},
      {"shortcut (\"a\", \"x.lnk\", \"Zov\", \"f\", \"a.zov\", 1, 1, \"i.ico\", \"0\")",
       "shortcut parameter 8 must be ref"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

TEST(ShellBuiltinsRun, AZoneChangesNothingAndTheRunGoesOn) {
  ZovSandbox sandbox;
  // The text after createzone is printed only if the script gets past that call.
  ZovRun run = sandbox.RunText("valof (createzone \"https://intranet.test\"; res \"on\")");
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.out, "on\r\n");
}

}  // namespace
