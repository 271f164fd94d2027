// Start-up's choices: the handler script of a document argument, the main window's flag
// words from the manifests, and the crash box's text.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zov/main/startup.h"

namespace {

TEST(ChooseScript, DocumentsRunTheirHandlerScriptWithTheDocumentQuoted) {
  struct Case {
    const char* argument;
    const char* script;
    const char* kept;
  };
  // The pdf rows match in all lower or all upper case, and x.solenne.bak shows that an extension
  // need not stand at the end. The handler names keep a trailing space.
  const Case cases[] = {
      {"C:\\Docs\\a.pdf", "Adobe.zov ", "C:\\Tarvo\\zov.exe Adobe.zov \"C:\\Docs\\a.pdf\""},
      {"B.PDF", "Adobe.zov ", "C:\\Tarvo\\zov.exe Adobe.zov \"B.PDF\""},
      {"orders.tuple", "Etr.zov ", "C:\\Tarvo\\zov.exe Etr.zov \"orders.tuple\""},
      {"plan.ETR", "Castellan\\DocumentDesigner.zov ",
       "C:\\Tarvo\\zov.exe Castellan\\DocumentDesigner.zov \"plan.ETR\""},
      {"x.solenne.bak", "SolenneDocument.zov ", "C:\\Tarvo\\zov.exe SolenneDocument.zov \"x.solenne.bak\""},
      // Mixed case is no document.
      {"Report.Tuple", "Report.Tuple", "\"C:\\Tarvo\\zov.exe\" ARG"},
      {"x.Pdf", "x.Pdf", "\"C:\\Tarvo\\zov.exe\" ARG"},
      {"script.zov", "script.zov", "\"C:\\Tarvo\\zov.exe\" ARG"},
  };
  for (const Case& c : cases) {
    // The command line passed in is the same for each case and ends in ARG. A document gets a
    // rebuilt one, with the program path unquoted, then the handler, then the quoted document:
    // B.PDF gives C:\Tarvo\zov.exe Adobe.zov "B.PDF". Another argument is its own script and
    // leaves the line unchanged.
    ScriptChoice choice = ChooseScript(c.argument, std::string("\"C:\\Tarvo\\zov.exe\" ") + "ARG");
    EXPECT_EQ(choice.script, c.script) << c.argument;
    EXPECT_EQ(choice.kept_command_line, c.kept) << c.argument;
  }
}

// IsDefined is handed only a name, so the case under test reaches it through this set, which must
// be filled before MainWindowFlagsFor is called.
std::set<std::string> manifests;
bool IsDefined(const char* name) { return manifests.count(name) > 0; }

TEST(MainWindowFlags, ManifestsAndTheShowCommandSetTheThreeWords) {
  struct Case {
    std::set<std::string> defined;
    int32_t show;
    MainWindowFlags expected;
  };
  const Case cases[] = {
      {{}, 1, {0x3000354, 0, 0}},
      {{"NOMENU", "NOSECONDSTIMER"}, 1, {0x3000340, 0, 0}},
      {{"NOMENU", "NOSECONDSTIMER"}, 4, {0x3040340, 0, 0}},
      {{"TOOLWINDOW", "FAX", "NOTITLEBAR", "TOPMOST"}, 1, {0x3000354, 0x8 | 0x1000 | 0x2000 | 0x20, 0}},
      {{"NOFILEMENU"}, 1, {0x3000354, 0, 0x200}},
  };
  for (const Case& c : cases) {
    manifests = c.defined;
    MainWindowFlags f = MainWindowFlagsFor(c.show, IsDefined);
    EXPECT_EQ(f.flags, c.expected.flags);
    EXPECT_EQ(f.flags2, c.expected.flags2);
    EXPECT_EQ(f.flags3, c.expected.flags3);
  }
}

TEST(CrashBox, NamesTheCodeItsExplanationAndTheCommandLine) {
  std::string access = CrashBoxText(0xC0000005u, 0x401000, "zov.exe run.zov");
  // Searching backwards from position 0 makes this a prefix test, so text ahead of the address
  // would fail it.
  EXPECT_EQ(access.rfind("Address 0x401000, Exception Code 0xC0000005 = EXCEPTION_ACCESS_VIOLATION\r\n"
                         "An \"Access Violation\" refers to an attempt to reference an invalid virtual memory address.\r\n"
                         "In theory this is impossible, but may reflect an obscure software bug in this version of zov.exe\r\n\r\n",
                         0),
            0u)
      << access;
  EXPECT_NE(access.find("\r\n\r\nzov.exe run.zov\r\n\r\nThank you for help."), std::string::npos);
  // These calls pass address 0 and an empty command line, and each pins just one fragment of the
  // text.
  EXPECT_NE(CrashBoxText(0xC0000006u, 0, "").find("\r\nAn \"In Page Error\" generally reflects"), std::string::npos);
  EXPECT_NE(CrashBoxText(0xC06D007Eu, 0, "").find("\r\nProbable DLL Delay Load Error.\r\n"), std::string::npos);
  EXPECT_NE(CrashBoxText(0xC0000094u, 0, "").find("\r\nFor advice\r\n"), std::string::npos);
}

}  // namespace
