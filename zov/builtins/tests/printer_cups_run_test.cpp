// Printer builtins in headless zov runs against a CUPS scheduler of the test's own: its
// queues listed with the file printer, a held job in a queue, raw documents as raw jobs,
// this user's default, and what a queue with a driver can do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "platform/base/desktopfolder.h"
#include "platform/printer/tests/cups_test_server.h"
#include "zov/main/tests/run_zov.h"

namespace {

// The user's registry, where the default printer is kept, is the test's own and starts empty.
void FreshRegistry() {
  std::string registry = platform::DesktopFolder() + "/registry";
  std::system(("rm -rf '" + registry + "'").c_str());
  mkdir(registry.c_str(), 0700);
}

ZovRun RunScript(const ZovSandbox& sandbox, const std::string& script) {
  ZovRun run = sandbox.RunText(script);
  EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.err << sandbox.ErrorLog();
  // The run's value ends with a line end of its own.
  if (run.out.size() >= 2 && run.out.compare(run.out.size() - 2, 2, "\r\n") == 0) run.out.resize(run.out.size() - 2);
  return run;
}

}  // namespace

TEST(PrinterCupsRun, QueuesTheirJobsAndTheUsersDefault) {
  FreshRegistry();
  CupsTestServer server("Office");
  ZovSandbox sandbox;
  // A local queue, shared: attributes 0x40 | 0x8.
  EXPECT_EQ(RunScript(sandbox, "enumprinters 2").out, "((File Printer, , 64, FILE:), (Office, , 72, file:///dev/null))");
  EXPECT_EQ(RunScript(sandbox, "getprinterdocuments \"Office\"").out, "()");

  std::string data = sandbox.folder() + "/statement.txt";
  std::ofstream(data) << "Statement\n";
  ASSERT_EQ(std::system(("lp -d Office -H hold -t 'Held statement' '" + data + "' >/dev/null").c_str()), 0);
  std::string listed = RunScript(sandbox, "getprinterdocuments \"Office\"").out;
  EXPECT_TRUE(std::regex_match(listed, std::regex(R"(\(\((\d+), Held statement, JOB_STATUS_PAUSED, \d\d:\d\d:\d\d \d\d/\d\d/\d{4}\)\))")))
      << listed;
  int held = std::stoi(listed.substr(2));

  EXPECT_EQ(RunScript(sandbox, "\"[\"; rawprint (\"Office\", b2s (hex2b \"4142004344\")); \"]\"").out, "[]");
  auto raw = server.JobAttributes(held + 1);
  EXPECT_EQ(raw["document-format-supplied"], "application/vnd.cups-raw");
  EXPECT_EQ(raw["job-name"], "My Document");

  // The choice is kept for this user's later runs; the scheduler has no default of its own.
  EXPECT_EQ(RunScript(sandbox, "setdefaultprinter \"Office\"").out, "");
  EXPECT_EQ(RunScript(sandbox, "getdefaultprinter (); \"|\"; getprinternames ()").out, "Office|(Office, File Printer)");
}

TEST(PrinterCupsRun, AQueueWithADriverAnswersFromItsAttributes) {
  CupsTestServer server("Office");
  ASSERT_EQ(server.Admin("-p Laser -E -v file:///dev/null -m drv:///sample.drv/generic.ppd"), 0);
  ZovSandbox sandbox;
  struct Row {
    int index;
    const char* out;
  } rows[] = {
      {2, "(1, 5, 7, 3, 8, 9, 11, 13, 34, 20, 28, 27, 37)"},
      {6, "(7, 1, 4)"},
      {12, "(Automatically select, Upper tray, Manual feed)"},
      {7, "(0)"},
      {17, "(90)"},
      {18, "(9999)"},
      {22, "(1)"},
      {29, "(A3, A4, A5, Envelope DL)"},
      {13, "(300, 300)"},
      {4, "(984, 1905)"},
  };
  for (const Row& row : rows) {
    std::string script = "devicecapabilities (\"Laser\", \"\", " + std::to_string(row.index) + ")";
    EXPECT_EQ(RunScript(sandbox, script).out, row.out) << script;
  }
}
