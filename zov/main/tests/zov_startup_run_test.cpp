// Runs of the zov program from its start: documents run their handler scripts from the
// program folder, a fault inside a builtin shows the crash box and still ends the output.
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zov/main/tests/run_zov.h"

namespace {

namespace fs = std::filesystem;

// A copy of zov in the sandbox, so that the sandbox is its program folder.
std::string ZovInSandbox(const ZovSandbox& sandbox) {
  // The name matters to the tests: one looks for "zovrun" in the kept command line and puts
  // another program at "zov" in the same folder. copy_file throws when the target exists, so call
  // this once for each sandbox.
  std::string program = sandbox.folder() + "/zovrun";
  fs::copy_file(BuiltProgram("zov"), program);
  return program;
}

TEST(ZovStartup, DocumentsRunTheHandlerScriptOfTheProgramFolder) {
  ZovSandbox sandbox;
  std::string program = ZovInSandbox(sandbox);
  fs::create_directory(sandbox.folder() + "/Castellan");
  sandbox.WriteScript("Adobe.zov", "\"pdf handler\"");
  sandbox.WriteScript("Etr.zov", "\"tuple handler\"");
  sandbox.WriteScript("Castellan/DocumentDesigner.zov", "\"etr handler\"");
  sandbox.WriteScript("SolenneDocument.zov", "\"solenne handler\"");
  // This document is a script at its own full path, and it is expected to run itself. The
  // extension "Tuple" must not lead to Etr.zov here, while "TUPLE" in the table below must.
  std::string mixedCase = sandbox.WriteScript("Report.Tuple", "\"Report.Tuple itself\"");
  struct Case {
    std::string argument;
    const char* printed;
  };
  // Apart from the last row, the documents are never created: each handler prints a fixed text, so
  // the output alone tells which one ran.
  const Case cases[] = {
      {"C:\\Docs\\a.pdf", "pdf handler"},
      {"/home/user/orders.TUPLE", "tuple handler"},
      {"plan.etr", "etr handler"},
      {"x.SOLENNE", "solenne handler"},
      {mixedCase, "Report.Tuple itself"},
  };
  for (const Case& c : cases) {
    ZovRun run = sandbox.Run({c.argument}, {}, program);
    EXPECT_EQ(run.exitCode, 0) << c.argument << "\n" << run.err;
    EXPECT_EQ(run.out, std::string(c.printed) + "\r\n") << c.argument;
  }
}

TEST(ZovStartup, TheHandlerSeesTheRewrittenCommandLine) {
  ZovSandbox sandbox;
  std::string program = ZovInSandbox(sandbox);
  // The error script receives the kept command line; "zov" here records its arguments.
  fs::copy_file(std::string(getenv("TARVO_TEST_BIN")) + "/zov_args_recorder", sandbox.folder() + "/zov");
  // Applying a tuple to a string is a run-time error, which makes the handler fail and so brings
  // in the error script.
  sandbox.WriteScript("Adobe.zov", "let t = (1, 2) in t \"x\"");
  std::string argsFile = sandbox.folder() + "/args";
  ZovRun run = sandbox.Run({"C:\\Docs\\a.pdf"}, {{"ZOV_TEST_ARGS_FILE", argsFile}}, program);
  EXPECT_EQ(run.exitCode, 1);
  // The recorder may still be at work when the run has returned, so its file is awaited for up to
  // 30 seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(argsFile) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<std::string> args = SplitAtNuls(ReadFile(argsFile));
  // The kept command line is the fourth recorded argument; stopping here on another count keeps
  // args[3] within range.
  ASSERT_EQ(args.size(), 4u);
  std::string kept = args[3];
  std::string tail = " Adobe.zov \"C:\\Docs\\a.pdf\"";
  // Without this check a shorter text would make the unsigned subtraction below wrap round, and
  // substr would throw.
  ASSERT_GE(kept.size(), tail.size());
  EXPECT_EQ(kept.substr(kept.size() - tail.size()), tail) << kept;
  EXPECT_NE(kept.find("zovrun"), std::string::npos) << kept;
}

TEST(ZovStartup, AFaultInsideABuiltinShowsTheCrashBoxAndTheRunStillEnds) {
  ZovSandbox sandbox;
  std::string script = sandbox.WriteScript("crash.zov", "\"before\"; NullDereference 0; \"after\"");
  ZovRun run = sandbox.Run({script}, {}, std::string(getenv("TARVO_TEST_BIN")) + "/zov_faulting");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // rfind from position 0 matches only at the start, so this asks that the output begin with
  // "before" whatever follows it. The next check shows that the script did not go on past the
  // fault.
  EXPECT_EQ(run.out.rfind("before", 0), 0u) << run.out;
  EXPECT_EQ(run.out.find("after"), std::string::npos);
  EXPECT_NE(run.err.find("[message box] Zov Execution Serious Error\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(", Exception Code 0xC0000005 = EXCEPTION_ACCESS_VIOLATION\r\n"
                         "An \"Access Violation\" refers to an attempt to reference an invalid virtual memory address."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(script + "\r\n\r\nThank you for help."), std::string::npos) << run.err;
}

TEST(ZovOutput, PrintingIntoATupleKeepsThePrintedValueThroughCollections) {
  ZovSandbox sandbox;
  ZovRun run = sandbox.RunText(
      "let t = () in valof (pshsel t; ((1, \"a\", (2, 3)), (4 + 1, \"b\")); popsel 0; res t)",
      {{"ZOV_COLLECT_EVERY_ALLOCATION", "1"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The tuple holds the printed pieces one by one, not the nested value: "(", "1", ",", " ", "a"
  // and so on. Printing it puts ", " between the pieces, so the piece "," followed by the piece "
  // " comes out as ",,  ,". The 5 is the computed 4 + 1.
  EXPECT_EQ(run.out, "((, (, 1, ,,  , a, ,,  , (, 2, ,,  , 3, ), ), ,,  , (, 5, ,,  , b, ), ))\r\n");
}

TEST(ZovOutput, FilesTheRunNeverClosedKeepEverythingWrittenToThem) {
  ZovSandbox sandbox;
  // pshsel and popsel send one text to g and then restore the earlier output. select f has no such
  // counterpart, so all later printing, the closing line included, goes to selected.txt.
  ZovRun run = sandbox.RunText(
      "let f = output \"selected.txt\" in let g = output \"own.txt\" in "
      "let rec lines n = n > 100 -> 0 | (valof (\"line \"; n; char 10; res lines (n + 1))) in "
      "valof (pshsel g; \"written through its own file value\"; popsel 0; select f; lines 1; res 0)");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string expected;
  for (int i = 1; i <= 100; i++) expected += "line " + std::to_string(i) + "\n";
  // The loop statement prints its 0, then the run prints its value 0 and the closing line.
  EXPECT_EQ(ReadFile(sandbox.folder() + "/selected.txt"), expected + "00\r\n");
  EXPECT_EQ(ReadFile(sandbox.folder() + "/own.txt"), "written through its own file value");
}

TEST(ZovOutput, DatesPrintAsTheirText) {
  ZovSandbox sandbox;
  ZovRun run = sandbox.RunText("(s2d \"15/03/2024\", s2d \"01/01/1900\")");
  EXPECT_EQ(run.out, "(15/03/2024 , 01/01/1900 )\r\n") << run.err;
}

// The process whose command line names the script, once it runs; 0 if none does in time.
pid_t ProcessRunning(const std::string& script) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::string name = entry.path().filename();
      // Only the folders in /proc whose names are all digits are processes; this also keeps stoi
      // below from throwing.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string words = ReadFile(entry.path().string() + "/cmdline");
      if (words.find(script) != std::string::npos && words.find("zov") != std::string::npos)
        return static_cast<pid_t>(std::stoi(name));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// Everything the process has mapped or open, one name a line.
std::string MappedAndOpen(pid_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  std::string names = ReadFile(proc + "/maps");
  std::error_code ignored;
  // With the error code, an unreadable fd folder gives no entries and a descriptor closed
  // meanwhile gives an empty line, where the plain overloads would throw.
  for (const auto& fd : fs::directory_iterator(proc + "/fd", ignored))
    names += fs::read_symlink(fd.path(), ignored).string() + "\n";
  return names;
}

TEST(ZovStartup, ARunThatDrawsNothingLoadsNoGraphicsLibraryAndOpensNoFont) {
  ZovSandbox sandbox;
  // The main window is made before the script runs; the file says the sleep has begun.
  std::string script = sandbox.WriteScript("waits.zov", "let f = output \"started\" in sleep(60000)");
  // Run returns only when the process ends, and the script sleeps for a minute, so it needs its
  // own thread while this one inspects the process.
  std::thread run([&] { sandbox.Run({script}, {{"TARVO_HEADLESS", "1"}}); });
  pid_t pid = ProcessRunning(script);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pid && !fs::exists(sandbox.folder() + "/started") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Time for the window thread to handle the messages that making the window queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string names = pid ? MappedAndOpen(pid) : "";
  // A pid of 0 must not reach kill, which would signal the test's own process group. The kill
  // comes before the join, which would otherwise wait out the sleep.
  if (pid) kill(pid, SIGKILL);
  run.join();
  // Assertions that can leave the test come after the join, since destroying a thread that is
  // still joinable terminates the program.
  ASSERT_TRUE(fs::exists(sandbox.folder() + "/started"));
  // An empty list would pass every check for absence below; finding the C library proves that the
  // process was really read.
  EXPECT_NE(names.find("libc.so"), std::string::npos) << names;
  for (const char* unwanted : {"libcairo", "libX11", "libxcb", "libfontconfig", "libfreetype", "libpng", "libjpeg",
                               "libgif", "libtiff", "fontconfig/", "/fonts/"})
    EXPECT_EQ(names.find(unwanted), std::string::npos) << unwanted << " in\n" << names;
}

TEST(ZovStartup, WithoutAScriptItSaysHowToRunIt) {
  ZovSandbox sandbox;
  ZovRun run = sandbox.Run({});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "usage: zov SCRIPT [ARGUMENTS...]\n");
}

}  // namespace
