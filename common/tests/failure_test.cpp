// Failure boxes as the user sees them: a real program fails, and the test reads its
// standard error, its exit code, or the crash line it sends to a client socket.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/processes/handover.h"

namespace {

struct HelperRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string HelperPath(const char* name) {
  const char* bin = std::getenv("TARVO_TEST_BIN");
  return std::string(bin != nullptr ? bin : ".") + "/" + name;
}

std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
  close(fd);
  return text;
}

// The command line a parent writes for the helper (the arguments hold no blanks).
std::string CommandLineOf(const char* helper, const std::vector<std::string>& args) {
  std::string line = helper;
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

// Runs the helper with args, handing it its whole command line as a parent does, and waits
// for it; descriptors without close-on-exec (a socket pair's) stay open in it.
HelperRun RunHelper(const char* helper, const std::vector<std::string>& args) {
  int out[2];
  int err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::string path = HelperPath(helper);
  std::vector<char*> argv{path.data()};
  std::vector<std::string> words = args;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string handed = std::string(platform::kCommandLineVariable) + "=" + CommandLineOf(helper, args);
  std::vector<char*> environment{handed.data()};
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  environment.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  HelperRun run;
  EXPECT_EQ(spawned, 0) << path;
  run.out = ReadAll(out[0]);
  run.err = ReadAll(err[0]);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::string kFatalCaption = "PROBLEM - Write down the details. Contact ";

TEST(FatalError, ShowsCaptionMessageBlankLineAndCommandLine) {
  HelperRun run = RunHelper("common_failure_helper", {"fatal", "extra-word"});
  EXPECT_EQ(run.exit_code, 1);
  std::string command_line = "common_failure_helper fatal extra-word";
  EXPECT_EQ(run.err.rfind(kFatalCaption, 0), 0u) << run.err;
  EXPECT_NE(run.err.find("\nCannot open ledger.dat because ERROR_ACCESS_DENIED\r\n\n" + command_line + "\n"),
            std::string::npos)
      << run.err;
}

TEST(FatalError, LongMessageShowsItsFirst1023CharactersAndNoCommandLine) {
  HelperRun run = RunHelper("common_failure_helper", {"fatal-long"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("\n" + std::string(1023, 'm') + "\n"), std::string::npos);
  EXPECT_EQ(run.err.find(std::string(1024, 'm')), std::string::npos);
  EXPECT_EQ(run.err.find("fatal-long"), std::string::npos);
}

TEST(FatalError, AllocatorMisuseIsFatal) {
  struct Case {
    const char* mode;
    const char* message;
  } cases[] = {
      {"realloc-zero", "\nReallocate zero size\r\n\n"},
      {"deallocate-null", "\nDeallocate NULL\r\n\n"},
  };
  for (const Case& c : cases) {
    HelperRun run = RunHelper("common_failure_helper", {c.mode});
    EXPECT_EQ(run.exit_code, 1) << c.mode;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(FatalError, WritingAStreamThatDidNotOpenIsFatal) {
  HelperRun run = RunHelper("common_failure_helper", {"putc-unopened", "/nonexistent-folder/out.txt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("\noutput to file /nonexistent-folder/out.txt, failed: ERROR_PATH_NOT_FOUND\r\n\n"),
            std::string::npos)
      << run.err;
}

TEST(Warning, ShowsItsBoxAndReturns) {
  HelperRun run = RunHelper("common_failure_helper", {"warning"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err.rfind("warning - Contact ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("\nPrinter north has 3 jobs\r\n\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "answer 1\n");
}

TEST(FatalError, WithAnOutputSocketSendsOneCrashLineAndNoBox) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  HelperRun run = RunHelper("common_failure_helper", {"crash", std::to_string(pair[1])});
  close(pair[1]);
  std::string line = ReadAll(pair[0]);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "");
  std::string command_line = "common_failure_helper crash " + std::to_string(pair[1]);
  EXPECT_EQ(line.rfind("\33zovcrash \"Script payroll.zov stopped\r\n\n" + command_line + "\" \"" + kFatalCaption, 0), 0u)
      << line;
  EXPECT_EQ(line.substr(line.size() - command_line.size() - 3), "\"" + command_line + "\"\n");
}

TEST(FatalError, CrashLineWithAHugeCommandLineStaysWithinItsBuffer) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  HelperRun run = RunHelper("common_failure_helper", {"crash", std::to_string(pair[1]), std::string(5000, 'w')});
  close(pair[1]);
  std::string line = ReadAll(pair[0]);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_LE(line.size(), 2047u);
  EXPECT_EQ(line.substr(line.size() - 2), "\"\n");
  EXPECT_EQ(line.rfind("\33zovcrash \"Script payroll.zov stopped\r\n\n", 0), 0u);
}

TEST(ReportFatalError, KeepsTheMessageAndCutsTheCommandLineTo500Characters) {
  HelperRun run = RunHelper("common_failure_helper_report", {"fatal", std::string(600, 'w')});
  EXPECT_EQ(run.exit_code, 1);
  std::string caption_line = run.err.substr(0, run.err.find('\n'));
  EXPECT_EQ(caption_line.rfind("PROBLEM - Write down the details. Contact Quillan Computer on ", 0), 0u);
  std::string text = run.err.substr(caption_line.size() + 1);
  text.pop_back();  // the line end after the box text
  EXPECT_EQ(text.size(), 500u);
  EXPECT_EQ(text.rfind("Cannot open ledger.dat because ERROR_ACCESS_DENIED\r\ncommon_failure_helper_report fatal www", 0), 0u)
      << text;
}

}  // namespace
