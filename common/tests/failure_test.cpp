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
#include "platform/testing/test_process.h"

namespace {

using platform::testing::FirstShownBox;
using platform::testing::ShownBox;

struct HelperRun {
  // Stays -1 when the helper does not exit by itself, for example when a signal kills it.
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
  // Reading ends when every copy of the write end is closed, so a caller must close its own copy
  // first or this waits forever.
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
  // The helper's standard output and error become the two pipes. It also closes the read ends,
  // which only the test uses.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::string path = HelperPath(helper);
  std::vector<char*> argv{path.data()};
  // argv takes pointers into these copies and into path, so both must live until the helper has
  // been spawned.
  std::vector<std::string> words = args;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // This line starts with the helper's bare name while argv starts with its full path. The boxes
  // are expected to show the bare name, which proves that they use the line handed over.
  std::string handed = std::string(platform::kCommandLineVariable) + "=" + CommandLineOf(helper, args);
  std::vector<char*> environment{handed.data()};
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  environment.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  // The helper has its own copies by now. Left open here, these would keep ReadAll from ever
  // seeing the end.
  close(out[1]);
  close(err[1]);
  HelperRun run;
  EXPECT_EQ(spawned, 0) << path;
  run.out = ReadAll(out[0]);
  run.err = ReadAll(err[0]);
  int status = 0;
  // Waiting comes after both pipes are drained, since a helper blocked on a full pipe would never
  // exit.
  if (spawned == 0) waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Only the start of the caption is fixed, so the tests look for this text at position 0 and leave
// the rest open.
const std::string kFatalCaption = "PROBLEM - Write down the details. Contact ";

TEST(FatalError, ShowsCaptionMessageBlankLineAndCommandLine) {
  // Both builds of the helper must show the same box. The command line follows the message after
  // "\r\n\n", with its arguments as they were given.
  for (const char* helper : {"common_failure_helper", "common_failure_helper_client"}) {
    HelperRun run = RunHelper(helper, {"fatal", "extra-word"});
    EXPECT_EQ(run.exit_code, 1) << helper;
    ShownBox box = FirstShownBox(run.err);
    ASSERT_TRUE(box.shown) << run.err;
    EXPECT_EQ(box.caption.rfind(kFatalCaption, 0), 0u) << box.caption;
    EXPECT_EQ(box.text, "Cannot open ledger.dat because ERROR_ACCESS_DENIED\r\n\n" + std::string(helper) + " fatal extra-word");
  }
}

TEST(FatalError, LongMessageShowsItsFirst1023CharactersAndNoCommandLine) {
  for (const char* helper : {"common_failure_helper", "common_failure_helper_client"}) {
    HelperRun run = RunHelper(helper, {"fatal-long"});
    EXPECT_EQ(run.exit_code, 1) << helper;
    // The message fills the whole text, so the command line that normally follows has no room
    // left.
    EXPECT_EQ(FirstShownBox(run.err).text, std::string(1023, 'm')) << helper;
  }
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
    std::string text = FirstShownBox(run.err).text;
    // The command line starts after the first carriage return, so cutting there leaves the message
    // alone.
    EXPECT_EQ(text.substr(0, text.find('\r')), c.message) << run.err;
  }
}

TEST(Warning, ShowsItsBoxAndReturns) {
  HelperRun run = RunHelper("common_failure_helper", {"warning"});
  EXPECT_EQ(run.exit_code, 0);
  ShownBox box = FirstShownBox(run.err);
  EXPECT_EQ(box.caption.rfind("warning - Contact ", 0), 0u) << run.err;
  EXPECT_EQ(box.text, "Printer north has 3 jobs\r\n\ncommon_failure_helper warning");
  // The helper prints what Warning returned, which shows both the answer 1 and that the program
  // went on after the box.
  EXPECT_EQ(run.out, "answer 1\n");
}

// The client's boxes for system errors take the error's text before its code; the advice
// box has a caption of its own and no command line.
TEST(ClientBoxes, ShowTheirCaptionsTextsAndExitCodes) {
  // A warning lets the program finish with 0, while the other two modes end it with 1. The advice
  // text is compared whole, so a command line added to it would fail the test.
  struct Case {
    const char* mode;
    int exit_code;
    const char* caption_start;
    const char* text;
  } cases[] = {
      {"fatal2", 1, "PROBLEM - Write down the details. Contact ",
       "CreateThread for Download input failed: ERROR_NOT_ENOUGH_MEMORY\r\n\ncommon_failure_helper_client fatal2"},
      {"warning-command-line", 0, "warning - Contact ",
       "Cannot open ledger.dat (2)\r\n\ncommon_failure_helper_client warning-command-line"},
      {"shutdown", 1, "Process Shutdown Advice", "Another client is running"},
  };
  for (const Case& c : cases) {
    HelperRun run = RunHelper("common_failure_helper_client", {c.mode});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.mode;
    ShownBox box = FirstShownBox(run.err);
    EXPECT_EQ(box.caption.rfind(c.caption_start, 0), 0u) << box.caption;
    EXPECT_EQ(box.text, c.text) << c.mode;
  }
}

TEST(ClientBoxes, ARegisteredInfoWindowIsToldToMakeWayBeforeTheBox) {
  HelperRun run = RunHelper("common_failure_helper_client", {"info-window"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(FirstShownBox(run.err).shown) << run.err;
  // Message 273 is WM_COMMAND. Exactly one such line is expected, with 8999 as its wParam and 0 as
  // its lParam.
  EXPECT_EQ(run.out, "info window: 273 8999 0\n");
}

TEST(FatalError, WithAnOutputSocketSendsOneCrashLineAndNoBox) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The helper inherits the second socket under the same number, so passing that number as text is
  // enough.
  HelperRun run = RunHelper("common_failure_helper", {"crash", std::to_string(pair[1])});
  // While the test holds its own copy of this end, reading from the other one would never finish.
  close(pair[1]);
  std::string line = ReadAll(pair[0]);
  EXPECT_EQ(run.exit_code, 1);
  // Empty standard error shows that no box was written in addition to the crash line.
  EXPECT_EQ(run.err, "");
  std::string command_line = "common_failure_helper crash " + std::to_string(pair[1]);
  // The line holds three quoted parts: the message with its command line, the caption, and the
  // command line again.
  EXPECT_EQ(line.rfind("\33zovcrash \"Script payroll.zov stopped\r\n\n" + command_line + "\" \"" + kFatalCaption, 0), 0u)
      << line;
  // The last part is the command line with a quote on each side and a newline, which is where the
  // 3 comes from.
  EXPECT_EQ(line.substr(line.size() - command_line.size() - 3), "\"" + command_line + "\"\n");
}

TEST(FatalError, CrashLineWithAHugeCommandLineStaysWithinItsBuffer) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  HelperRun run = RunHelper("common_failure_helper", {"crash", std::to_string(pair[1]), std::string(5000, 'w')});
  close(pair[1]);
  std::string line = ReadAll(pair[0]);
  EXPECT_EQ(run.exit_code, 1);
  // The 5000-character argument can't fit, and yet the line must keep its opening message, its
  // closing quote and the newline that ends it.
  EXPECT_LE(line.size(), 2047u);
  EXPECT_EQ(line.substr(line.size() - 2), "\"\n");
  EXPECT_EQ(line.rfind("\33zovcrash \"Script payroll.zov stopped\r\n\n", 0), 0u);
}

TEST(ReportFatalError, KeepsTheMessageAndCutsTheCommandLineTo500Characters) {
  HelperRun run = RunHelper("common_failure_helper_report", {"fatal", std::string(600, 'w')});
  EXPECT_EQ(run.exit_code, 1);
  ShownBox box = FirstShownBox(run.err);
  EXPECT_EQ(box.caption.rfind("PROBLEM - Write down the details. Contact Quillan Computer on ", 0), 0u);
  // The limit covers the whole text, message included. The message takes 50 characters and the
  // line break 2, which leaves 448 for the command line: 35 up to the last argument and 413 of its
  // 600 letters.
  EXPECT_EQ(box.text.size(), 500u);
  // This form puts a single "\r\n" between message and command line, where the other helpers show
  // "\r\n\n".
  EXPECT_EQ(box.text.rfind("Cannot open ledger.dat because ERROR_ACCESS_DENIED\r\ncommon_failure_helper_report fatal www", 0), 0u)
      << box.text;
}

}  // namespace
