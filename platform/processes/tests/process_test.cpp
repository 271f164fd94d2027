/*
 * Starts a real helper child and compares what it saw and how it ended with what was asked. SetUp
 * gives each test its own folder for the child's report and the exit records; StartChild passes
 * the report path in the environment, and Report reads the file back. A report is read only after
 * the child was waited for, as nothing else orders the two processes. Two tests go through
 * std::system instead, to see how the child behaves when a shell is its parent.
 */
#include "platform/processes/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"
#include "platform/processes/commandline.h"
#include "platform/processes/environment.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/tarvo-process-XXXXXX";
    scratch_ = mkdtemp(pattern);
    report_ = scratch_ + "/report.txt";
    // A private desktop, so exit records of parallel runs never meet.
    setenv("TARVO_DESKTOP", (scratch_ + "/desktop").c_str(), 1);
    // StartChild builds the child's block from EnvironmentBlock(), while std::system passes on the
    // C environment, so the folder is set through both interfaces.
    SetEnvironmentVariable("TARVO_DESKTOP", scratch_ + "/desktop");
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // Overwrites the command line and the environment of the start passed in; other settings, such
  // as discard_output, are kept.
  std::unique_ptr<Process> StartChild(const std::string& arguments, ProcessStart start = {}) {
    start.command_line = "platform_process_child " + arguments;
    start.environment = EnvironmentBlock();
    start.environment->push_back("CHILD_REPORT=" + report_);
    return Process::Start(start);
  }

  uint32_t RunChild(const std::string& arguments) {
    std::unique_ptr<Process> child = StartChild(arguments);
    // Stands for a failed start; no test expects this code from a child.
    if (!child) return 0xDEADu;
    EXPECT_TRUE(child->Wait(-1));
    return child->ExitCode();
  }

  // The values of one key in file order, so "word" gives one entry per argument. Each child
  // truncates the report when it opens it, and a report that was never written gives an empty
  // list.
  std::vector<std::string> Report(const std::string& key) const {
    std::ifstream in(report_);
    std::vector<std::string> values;
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(key + "=")) values.push_back(line.substr(key.size() + 1));
    return values;
  }

  std::string scratch_, report_;
};
}  // namespace

TEST_F(ProcessTest, ChildSeesTheWordsAndTheWholeLine) {
  EXPECT_EQ(RunChild(R"("C:\Docs\a b.pdf" x)"), 0u);
  EXPECT_EQ(Report("word"), (std::vector<std::string>{R"(C:\Docs\a b.pdf)", "x"}));
  EXPECT_EQ(Report("line"), (std::vector<std::string>{R"(platform_process_child "C:\Docs\a b.pdf" x)"}));
}

TEST_F(ProcessTest, AProgramGivenApartRunsWhateverWordZeroSays) {
  ProcessStart start;
  start.command_line = "no_such_program_anywhere.exe x";
  start.program = std::string(std::getenv("TARVO_TEST_BIN")) + "/platform_process_child";
  start.environment = EnvironmentBlock();
  start.environment->push_back("CHILD_REPORT=" + report_);
  std::unique_ptr<Process> child = Process::Start(start);
  ASSERT_TRUE(child) << GetLastError();
  ASSERT_TRUE(child->Wait(-1));
  EXPECT_EQ(Report("line"), (std::vector<std::string>{"no_such_program_anywhere.exe x"}));
  start.program = "C:\\nowhere\\tarvo.exe";
  EXPECT_FALSE(Process::Start(start));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST_F(ProcessTest, ExitCodesKeepTheirThirtyTwoBits) {
  // A Linux exit status carries 8 bits: "exit 300" ends with status 44 (300 & 0xFF), and the full
  // 300 travels in the exit record. The "return" cases write no record, so their code comes from
  // the status alone.
  struct Case {
    const char* arguments;
    uint32_t code;
  } cases[] = {
      {"exit -1", 0xFFFFFFFFu},
      {"exit 22", 22},
      {"exit 300", 300},
      {"exit -1073741819", 0xC0000005u},
      {"return 7", 7},
      {"return 0", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RunChild(c.arguments), c.code) << c.arguments;
}

TEST_F(ProcessTest, WaitTimesOutWhileTheChildRuns) {
  std::unique_ptr<Process> child = StartChild("sleep");
  ASSERT_TRUE(child);
  EXPECT_GT(child->Id(), 0);
  // Running out of time is a false answer with its own last error; the child goes on and can be
  // waited for again.
  EXPECT_FALSE(child->Wait(50));
  EXPECT_EQ(GetLastError(), kWaitTimeout);
  EXPECT_EQ(child->ExitCode(), kStillActive);
  kill(child->Id(), SIGTERM);
  EXPECT_TRUE(child->Wait(-1));
  // Death by a signal reads as exit code 1, not as the signal's number.
  EXPECT_EQ(child->ExitCode(), 1u);
}

TEST_F(ProcessTest, KillEndsARunningChildAndWaitReapsIt) {
  std::unique_ptr<Process> child = StartChild("sleep");
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->Kill());
  EXPECT_TRUE(child->Wait(5000)) << "the child did not end";
  EXPECT_EQ(child->ExitCode(), 1u);
  // A child not yet collected would give its id here, and one still running 0.
  EXPECT_EQ(waitpid(child->Id(), nullptr, WNOHANG), -1) << "reaped: no zombie is left";
  EXPECT_TRUE(child->Kill()) << "an ended child is no failure";
}

TEST_F(ProcessTest, ADiscardedOutputGoesNowhere) {
  ProcessStart start;
  start.discard_output = true;
  std::unique_ptr<Process> child = StartChild("return 0", start);
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->Wait(-1));
  // The child names what its descriptor 1 points to; the report itself is opened by path, so
  // discarding the output does not touch it.
  EXPECT_EQ(Report("output"), std::vector<std::string>{"/dev/null"});
}

TEST_F(ProcessTest, FolderEnvironmentAndStartupReachTheChild) {
  // Made as Work but asked for as c:\work: the child must still start there and report the
  // spelling on disk.
  fs::create_directories(*MapPath("C:\\") + "/Work");
  SetEnvironmentVariable("Probe", "seen");
  ProcessStart start;
  start.folder = "c:\\work";
  start.startup.flags = kStartUsePosition;
  start.startup.x = 10;
  start.startup.y = 20;
  // The .exe ending has no counterpart on disk; the module path reported below ends without it.
  start.command_line = "platform_process_child.exe";
  std::unique_ptr<Process> child = Process::Start(start);
  ASSERT_TRUE(child) << GetLastError();
  child->Wait(-1);
  EXPECT_EQ(child->ExitCode(), 0u);
  SetEnvironmentVariable("Probe", std::nullopt);

  // Copied after Probe was removed, so the child reports "(unset)"; taken earlier, the block would
  // still hold "seen".
  start.environment = EnvironmentBlock();
  start.environment->push_back("CHILD_REPORT=" + report_);
  child = Process::Start(start);
  ASSERT_TRUE(child);
  child->Wait(-1);
  EXPECT_EQ(Report("probe"), std::vector<std::string>{"(unset)"});
  EXPECT_EQ(Report("folder"), std::vector<std::string>{"C:\\Work"});
  // Flags, show, x and y in that order; show was never set and arrives as 0.
  EXPECT_EQ(Report("startup"), std::vector<std::string>{"4 0 10 20"});
  ASSERT_EQ(Report("module").size(), 1u);
  EXPECT_TRUE(Report("module")[0].ends_with("\\platform_process_child")) << Report("module")[0];

  SetEnvironmentVariable("Probe", "seen");
  // Without a block the child gets the process environment, so the report path has to be put there
  // for this start and taken out again afterwards.
  start.environment.reset();
  SetEnvironmentVariable("CHILD_REPORT", report_);
  child = Process::Start(start);
  ASSERT_TRUE(child);
  child->Wait(-1);
  SetEnvironmentVariable("CHILD_REPORT", std::nullopt);
  EXPECT_EQ(Report("probe"), std::vector<std::string>{"seen"}) << "the process environment goes to children";
}

TEST_F(ProcessTest, StartFailuresSetWindowsErrors) {
  // The third case names a program that exists, so only its folder can be the cause of the
  // failure.
  struct Case {
    ProcessStart start;
    uint32_t error;
  } cases[] = {
      {{"no_such_program_anywhere x", "", std::nullopt, {}}, kErrorFileNotFound},
      {{"C:\\nowhere\\zov.exe", "", std::nullopt, {}}, kErrorFileNotFound},
      {{"platform_process_child", "C:\\missing folder", std::nullopt, {}}, kErrorDirectory},
      {{"\\\\server\\share\\zov.exe", "", std::nullopt, {}}, kErrorBadNetpath},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Process::Start(c.start)) << c.start.command_line;
    EXPECT_EQ(GetLastError(), c.error) << c.start.command_line;
  }
}

TEST_F(ProcessTest, LineInheritedFromAnotherStartIsNotTaken) {
  std::string child = std::string(std::getenv("TARVO_TEST_BIN")) + "/platform_process_child";
  // The foreign line splits into "someone" and "else". Its words after the first differ from the
  // child's one argument, "a b", so the child drops it and builds a line from its module path and
  // arguments.
  std::string command = "TARVO_COMMAND_LINE='someone else' CHILD_REPORT=" + report_ + " " + child + " 'a b'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(Report("line"), std::vector<std::string>{QuoteProgramName(WindowsPath(child)) + " \"a b\""});
}

TEST_F(ProcessTest, ARunNoParentOfOursWaitsForLeavesNoExitRecord) {
  std::string child = std::string(std::getenv("TARVO_TEST_BIN")) + "/platform_process_child";
  std::string command = "CHILD_REPORT=" + report_ + " " + child + " exit 300";
  // The child's own status is nonzero here, so only -1, a shell that could not be started, counts
  // as failure.
  ASSERT_NE(std::system(command.c_str()), -1);
  const fs::path records = scratch_ + "/desktop/exitcodes";
  // The records folder may not exist yet, or exist empty; both mean nothing was written.
  EXPECT_TRUE(!fs::exists(records) || fs::is_empty(records));
  EXPECT_EQ(RunChild("exit 300"), 300u) << "a child of ours still hands over its whole code";
}

namespace {
// The temporary stream closes at the end of its statement, so the text is on disk before the file
// is made executable.
void WriteProgram(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all);
}

// Sets PATH in the process environment for a scope.
class PathForScope {
 public:
  explicit PathForScope(const std::string& path) : saved_(GetEnvironmentVariable("PATH")) {
    SetEnvironmentVariable("PATH", path);
  }
  // When PATH was unset, the saved value is nullopt, which removes the variable again.
  ~PathForScope() { SetEnvironmentVariable("PATH", saved_); }

 private:
  std::optional<std::string> saved_;
};
}  // namespace

TEST_F(ProcessTest, ProgramsAreExecutableFilesFoundAsStartFindsThem) {
  WriteProgram(scratch_ + "/tool", "#!/bin/sh\n");
  std::ofstream(scratch_ + "/notes.txt") << "text";
  PathForScope path(scratch_);
  // TOOL.exe in Windows form must find the file "tool", whatever the case and ending. The child
  // program counts although PATH holds only the scratch folder, so IsProgram looks further than
  // FindOnPath does.
  struct Case {
    std::string word;
    bool program;
  } cases[] = {
      {scratch_ + "/tool", true},
      {WindowsPath(scratch_) + "\\TOOL.exe", true},
      {"tool", true},
      {"platform_process_child", true},
      {scratch_ + "/notes.txt", false},
      {scratch_, false},
      {"no_such_program_anywhere", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsProgram(c.word), c.program) << c.word;
  EXPECT_EQ(FindOnPath("tool"), scratch_ + "/tool");
  EXPECT_EQ(FindOnPath("platform_process_child"), std::nullopt) << "only PATH is searched";
}
