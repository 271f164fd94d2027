// The zov program running request builtins against the real actionserver on the sample
// company: sign-on and unknown actions through actionbutton, finds and steps through the
// record requests, with the server's log showing each request's sequence number.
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
        " actionnext (s, \"01\", \"HJ01\", a, 6), actionprev (s, \"01\", \"HJ01\", a), actionnext (s, \"01\", \"HJ01\", a))";
    const ZovRun run = sandbox.RunText(script);
    ASSERT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
    // Refused before the sign-on; no request for a blank key; nothing before or after the
    // company record within its key type; the next record overall is a name record.
    const std::string expected = "(0, (ACK, 0, 00 ,  ,  ESigned on as MANAGER), (NAK, 0, 00 ,  ,   Unknown action XY), 1024, 0, 0, 0, ";
    EXPECT_EQ(run.out.substr(0, expected.size()), expected) << run.out;
    EXPECT_NE(run.out.find(")\r\n"), std::string::npos);
    // Five record requests went out, numbered 0 to 4; the blank find sent nothing.
    for (const char* line : {"NRV_FIND  seq 0 ", "NRV_FIND  seq 1 ", "NRV_NEXT  seq 2 ", "NRV_PREV  seq 3 ",
                             "NRV_NEXT  seq 4 "})
      EXPECT_TRUE(server.WaitForLog(line)) << line << "\n" << server.Log();
    EXPECT_EQ(server.Log().find("seq 5 "), std::string::npos);
  }
  RemoveFolder(folder);
}

}  // namespace
