// A report on the road through the real actionserver, run as a user would by the report
// runner on the sample company: what it reads, how many requests a scan costs, and a
// report that cannot sign on or lacks the rights for a change.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "actionserver/tests/serverfixture.h"
#include "reports/runtime/channels.h"
#include "reports/runtime/dbaccess.h"
#include "reports/runtime/recordaccess.h"
#include "reports/tests/support/report_runner.h"

namespace {

const std::string kProgram = "Reports/recordprobe";

// Without TARVO_BIN the path is relative to the current folder, so a test that changes the folder
// must go back before it calls Run.
std::string ProbePath() {
  const char* bin = std::getenv("TARVO_BIN");
  return std::string(bin != nullptr ? bin : ".") + "/" + kProgram;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class ServerRoadTest : public SampleServerTest {
 protected:
  ServerRoad Road(const std::string& user = "MANAGER", int32_t authority = 9) {
    ServerRoad road;
    road.company = *company_;
    road.port = server_->port();
    road.user = user;
    road.authority = authority;
    return road;
  }

  // Runs the probe's body and answers the server's log of the run, once the report's
  // connection has been logged closed (reads are logged a moment after their answer).
  ReportOutput Run(const ServerRoad& road, const std::string& body, std::string* log,
                   const std::vector<std::string>& environment = {}) {
    // The log goes on from run to run; its length before the run marks where this run's part
    // begins.
    const size_t from = server_->Log().size();
    std::vector<std::string> env = environment;
    env.push_back("RECORD_BODY=" + body);
    ReportOutput output = RunReportOnServer(ProbePath(), road, {}, env);
    // Both connections, the runner's client and the report, are logged closed.
    EXPECT_TRUE(server_->WaitForLog(" closed", from));
    // The search starts one character past the first " closed", so that one line cannot satisfy
    // both waits.
    EXPECT_TRUE(server_->WaitForLog(" closed", server_->Log().find(" closed", from) + 1));
    *log = server_->Log().substr(from);
    return output;
  }

  // ScanKeyRange takes a plain function, which has no object to store into, so KeepEntry collects
  // here. The vector outlives a test and must be cleared before a scan.
  static std::vector<std::string>& DirectEntries() {
    static std::vector<std::string> entries;
    return entries;
  }
  // Builds the same "key|address" text as the probe's PrintEntry, so both lists compare line by
  // line. The 0 it returns lets the scan go on.
  static int32_t KeepEntry(uint8_t* key, uint32_t address, int32_t, uint32_t) {
    DirectEntries().push_back(RtTrimBlanks(std::string_view(reinterpret_cast<const char*>(key), 56)) + "|" +
                              std::to_string(address));
    return 0;
  }
};

TEST_F(ServerRoadTest, AScanOfTheCompanyGivesTheKeysOfTheFilesInBatchesOf511) {
  const std::string from = "HJ01";
  const std::string to = "HJ01" + std::string(52, 'z');
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(*company_);
  DirectEntries().clear();
  RtOpenDb();
  ScanKeyRange(from.c_str(), to.c_str(), KeepEntry);
  RtCloseDb();
  std::filesystem::current_path(previous);
  // With 511 entries or fewer a single batch would do, and the count of requests below would prove
  // nothing about going on to the next.
  ASSERT_GT(DirectEntries().size(), 511u);

  std::string log;
  const ReportOutput output = Run(Road(), "scan", &log, {"RECORD_FROM=" + from, "RECORD_TO=" + to});
  ASSERT_TRUE(output.completed) << output.errors;
  std::vector<std::string> lines = output.savedLines;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "*end*");
  lines.pop_back();
  EXPECT_EQ(lines, DirectEntries());
  // Rounds up: 511 entries take one request, 512 take (512 + 510) / 511 = 2.
  EXPECT_EQ(Count(log, "NRV_BSCAN"), (DirectEntries().size() + 510) / 511);

  // An empty range costs one request.
  Run(Road(), "scan", &log, {"RECORD_FROM=HJ01ZZ", "RECORD_TO=HJ01ZZ"});
  EXPECT_EQ(Count(log, "NRV_BSCAN"), 1u);
}

TEST_F(ServerRoadTest, TheReadersFindTheSampleCompanysRecordsAndShowWhatIsMissing) {
  std::string log;
  const ReportOutput output = Run(Road(), "readers", &log);
  ASSERT_TRUE(output.completed) << output.errors;
  // RtTrimBlanks cuts trailing blanks only, hence the blank before the first star. The 0 is the
  // address of the absent product, and the last name is empty because a blank key shows blanks,
  // not the unknown text.
  EXPECT_EQ(output.savedLines, (std::vector<std::string>{"product|HJ0111NOSUCH| * * Unknown Product * *|0",
                                                         "name|HJ0102HARBOUR|Harbour Joinery Pty Ltd",
                                                         "name|HJ0102NOBODY|* * Unknown name key * *",
                                                         "name|HJ0102|", "*end*"}));
  EXPECT_NE(log.find("signed on as MANAGER by ticket with authority 9"), std::string::npos) << log;
}

TEST_F(ServerRoadTest, AReportThatCannotSignOnEndsBeforeAnyRecordRequest) {
  struct Case {
    const char* name;
    ServerRoad::Ticket ticket;
  } cases[] = {{"no ticket", ServerRoad::Ticket::None},
               {"a ticket no server issued", ServerRoad::Ticket::Wrong},
               {"a ticket whose connection closed", ServerRoad::Ticket::Closed}};
  for (const Case& c : cases) {
    ServerRoad road = Road();
    road.ticket = c.ticket;
    std::string log;
    const ReportOutput output = Run(road, "readers", &log);
    EXPECT_FALSE(output.completed) << c.name;
    // WEXITSTATUS has a meaning only when the process ended by exiting, so WIFEXITED is asked
    // first.
    EXPECT_TRUE(WIFEXITED(output.exitStatus) && WEXITSTATUS(output.exitStatus) == 1) << c.name;
    EXPECT_NE(output.errors.find("Cannot sign on to the action server as MANAGER"), std::string::npos)
        << c.name << output.errors;
    EXPECT_NE(log.find("sign-on of \"MANAGER\" refused"), std::string::npos) << c.name;
    EXPECT_EQ(Count(log, " 02 "), 0u) << c.name << log;
  }
}

TEST_F(ServerRoadTest, AViewersTicketReadsButItsAddIsRefused) {
  std::string log;
  const ReportOutput output = Run(Road("VIEWER", 2), "add", &log);
  ASSERT_TRUE(output.completed) << output.errors;
  // The probe does not stop at the refused add: it reads PROBE back and gets the unknown name,
  // which shows that nothing was stored.
  EXPECT_EQ(output.savedLines, (std::vector<std::string>{"added|* * Unknown name key * *", "*end*"}));
  // The request did reach the server, so the refusal is the server's and not a check made in the
  // report.
  EXPECT_NE(log.find("NRV_NEW"), std::string::npos);
  EXPECT_NE(log.find("refused: authority 2"), std::string::npos) << log;
  // No ticket is ever logged.
  EXPECT_FALSE(std::regex_search(server_->Log(), std::regex("[0-9a-f]{32}")));
}

}  // namespace
