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

// A box as a headless run writes it to standard error: "[message box] " and the caption,
// the text, then the answer taken.
struct ShownBox {
  bool shown = false;
  std::string caption;
  std::string text;
};

ShownBox BoxOf(const std::string& err) {
  const std::string head = "[message box] ";
  ShownBox box;
  size_t start = err.find(head);
  if (start == std::string::npos) return box;
  size_t caption_end = err.find('\n', start);
  size_t text_end = err.find("\n[answer] ", caption_end);
  if (caption_end == std::string::npos || text_end == std::string::npos) return box;
  box.shown = true;
  box.caption = err.substr(start + head.size(), caption_end - start - head.size());
  box.text = err.substr(caption_end + 1, text_end - caption_end - 1);
  return box;
}

const std::string kFatalCaption = "PROBLEM - Write down the details. Contact ";

TEST(FatalError, ShowsCaptionMessageBlankLineAndCommandLine) {
  HelperRun run = RunHelper("common_failure_helper", {"fatal", "extra-word"});
  EXPECT_EQ(run.exit_code, 1);
  ShownBox box = BoxOf(run.err);
  ASSERT_TRUE(box.shown) << run.err;
  EXPECT_EQ(box.caption.rfind(kFatalCaption, 0), 0u) << box.caption;
  EXPECT_EQ(box.text, "Cannot open ledger.dat because ERROR_ACCESS_DENIED\r\n\ncommon_failure_helper fatal extra-word");
}

TEST(FatalError, LongMessageShowsItsFirst1023CharactersAndNoCommandLine) {
  HelperRun run = RunHelper("common_failure_helper", {"fatal-long"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(BoxOf(run.err).text, std::string(1023, 'm'));
}

TEST(FatalError, FailuresOfTheLibraryEndTheProcessWithTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"realloc-zero"}, "Reallocate zero size"},
      {{"deallocate-null"}, "Deallocate NULL"},
      {{"putc-unopened", "/nonexistent-folder/out.txt"},
       "output to file /nonexistent-folder/out.txt, failed: ERROR_PATH_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    HelperRun run = RunHelper("common_failure_helper", c.args);
    EXPECT_EQ(run.exit_code, 1) << c.message;
    std::string text = BoxOf(run.err).text;
    EXPECT_EQ(text.substr(0, text.find('\r')), c.message) << run.err;
  }
}

TEST(Warning, ShowsItsBoxAndReturns) {
  HelperRun run = RunHelper("common_failure_helper", {"warning"});
  EXPECT_EQ(run.exit_code, 0);
  ShownBox box = BoxOf(run.err);
  EXPECT_EQ(box.caption.rfind("warning - Contact ", 0), 0u) << run.err;
  EXPECT_EQ(box.text, "Printer north has 3 jobs\r\n\ncommon_failure_helper warning");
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
  ShownBox box = BoxOf(run.err);
  EXPECT_EQ(box.caption.rfind("PROBLEM - Write down the details. Contact Quillan Computer on ", 0), 0u);
  EXPECT_EQ(box.text.size(), 500u);
  EXPECT_EQ(box.text.rfind("Cannot open ledger.dat because ERROR_ACCESS_DENIED\r\ncommon_failure_helper_report fatal www", 0), 0u)
      << box.text;
}

}  // namespace
