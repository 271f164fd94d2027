// The zov program running request builtins against the real actionserver on the sample
// company: sign-on, a table action and unknown actions through actionbutton, finds and
// steps through the record requests, with the server's log showing each request's
// sequence number.
#include <gtest/gtest.h>

#include <string>

#include "actionserver/tests/serverfixture.h"
#include "zov/main/tests/run_zov.h"

namespace {

TEST(ZovRequests, ActionsFindsAndStepsThroughTheServer) {
  const std::string folder = MakeTemporaryFolder();
  {
    ServerProcess server(MakeSampleCompany(folder));
    ZovSandbox sandbox;
    // The company record is the one record with a blank entity: "    01HJ01".
    const std::string script =
        "let s = connect (\"127.0.0.1\", \"" + std::to_string(server.port()) + "\") in\n"
        "let before = actionfind (s, \"01\", \"HJ01\") in\n"
        "let signon = actionbutton (s, \"SO\", \"manager manager\") in\n"
        "let a = actionfind (s, \"01\", \"HJ01\") in\n"
        "(before, signon, actionbutton (s, \"XY\", \"data\"), a, actionfind (s, \"01\", \"   \"),\n"
        " actionnext (s, \"01\", \"HJ01\", a, 6), actionprev (s, \"01\", \"HJ01\", a), actionnext (s, \"01\", \"HJ01\", a),\n"
        " actionbutton (s, \"SV\", \"SO000001\"))";
    const ZovRun run = sandbox.RunText(script);
    ASSERT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
    // The company record is found before the sign-on too; the script's replies have their
    // second letter at 53; no request for a blank key; nothing before or after the company
    // record within its key type; the next record overall is a name record.
    const std::string expected = "(1024, (ACK, 0, 00 , E, Signed on as MANAGER), (NAK, 0, 00 ,  , Unknown action XY), 1024, 0, 0, 0, ";
    EXPECT_EQ(run.out.substr(0, expected.size()), expected) << run.out;
    EXPECT_NE(run.out.find(")\r\n"), std::string::npos);
    // An action of the company's table, in the script's layout.
    EXPECT_NE(run.out.find(", (DAK, R, 00 , r, Order saved))\r\n"), std::string::npos) << run.out;
    // Five record requests went out, numbered 0 to 4; the blank find sent nothing.
    for (const char* line : {"NRV_FIND  seq 0 ", "NRV_FIND  seq 1 ", "NRV_NEXT  seq 2 ", "NRV_PREV  seq 3 ",
                             "NRV_NEXT  seq 4 "})
      EXPECT_TRUE(server.WaitForLog(line)) << line << "\n" << server.Log();
    EXPECT_EQ(server.Log().find("seq 5 "), std::string::npos);
  }
  RemoveFolder(folder);
}

TEST(ZovRequests, CreateReadBackFindAndStepToTheNext) {
  const std::string folder = MakeTemporaryFolder();
  {
    ServerProcess server(MakeSampleCompany(folder));
    ZovSandbox sandbox;
    const std::string script =
        "let s = connect (\"127.0.0.1\", \"" + std::to_string(server.port()) + "\") in\n"
        "let signon = actionbutton (s, \"SO\", \"clerk clerk\") in\n"
        "let debtor = (\"09\", (\"DebtorKey\", 1, 12), (\"Terms\", 3, 4), (\"Unused\", 2, 12),"
        " (\"Balance\", 6, 8)) in\n"
        "let a = valof (setentity \"HJ01\"; res actionnew (s, debtor, (\"AAAZOV\", 30, \"\", 12.5))) in\n"
        "let r = actionread (s, debtor, a) in\n"
        "let f = actionfind (s, \"09\", \"AAAZOV\") in\n"
        "let n = actionnext (s, \"09\", \"AAAZOV\", a, 6) in\n"
        "let nokey = actionnew (s, debtor, (\"\", 1)) in\n"
        "let w = actionwrite (s, debtor, (\"AAAZOV\", 60, \"\", 99.5), a) in\n"
        "(a > 1023, r 0, r 1, r 3, f = a, n > 0, n = a, nokey, (actionread (s, debtor, a)) 1,"
        " ((actionsearch (s, debtor, \"AAAZOV\", 0, 3)) 0) 1)";
    const ZovRun run = sandbox.RunText(script);
    ASSERT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
    // Created, read back, found by its key, stepped past to the next debtor; a blank key
    // creates nothing; the write shows in the next read and in a search line.
    EXPECT_EQ(run.out, "(1, AAAZOV      , 30, 12.500000, 1, 1, 0, 0, 60, AAAZOV      60             99.500000 )\r\n");
    for (const char* line : {"NRV_NEW   seq 0 ", "NRV_READ  seq 1 ", "NRV_FIND  seq 2 ", "NRV_NEXT  seq 3 "})
      EXPECT_TRUE(server.WaitForLog(line)) << line;
  }
  RemoveFolder(folder);
}

}  // namespace
