// filenotify in scripts run by the zov program: a file made in the watched folder reaches the
// script as its command, the result for folders that can and cannot be watched, and the
// messages of wrong arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/clock.h"
#include "platform/files/folderwatch.h"
#include "zov/main/tests/run_zov.h"

namespace {

constexpr int32_t kMillisecondsPerDay = 86400000;

// The time of day in milliseconds, as the script's milliseconds builtin reads it.
int32_t MillisecondsOfDay() {
  platform::SystemTime now = platform::GetLocalTime();
  return ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.milliseconds;
}

}  // namespace

TEST(FileNotifyRun, AFileMadeInTheWatchedFolderReachesTheScriptAsItsCommandWithinASecond) {
  ZovSandbox sandbox;
  std::filesystem::create_directory(sandbox.folder() + "/watched");
  std::filesystem::create_directory(sandbox.folder() + "/signals");
  // The script tells it is watching by making a folder in "signals"; the test waits for that.
  auto armed = platform::FolderWatch::Start(sandbox.folder() + "/signals", false, platform::kNotifyDirName);
  ASSERT_TRUE(armed);
  ZovRun run;
  std::thread script([&] {
    run = sandbox.RunText(
        "let watching = filenotify (\"watched\", 0, 4711) in\n"
        "let told = create_dir \"signals\\\\armed\" in\n"
        "let got = wmcommand () in\n"
        "(watching, got, milliseconds ())\n");
  });
  bool started = armed->Wait(60000);
  int32_t touched = MillisecondsOfDay();
  std::ofstream(sandbox.folder() + "/watched/new.txt") << "x";
  script.join();
  ASSERT_TRUE(started);
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  int32_t received = 0;
  ASSERT_EQ(sscanf(run.out.c_str(), "(, 4711, %d)", &received), 1) << run.out;
  EXPECT_LT((received - touched + kMillisecondsPerDay) % kMillisecondsPerDay, 1000) << run.out;
}

TEST(FileNotifyRun, AnswersTheEmptyStringOrTheErrorName) {
  ZovSandbox sandbox;
  std::filesystem::create_directory(sandbox.folder() + "/watched");
  std::ofstream(sandbox.folder() + "/a.txt") << "a";
  struct Case {
    const char* script;
    const char* printed;
  } cases[] = {
      {"(filenotify (\"watched\", 0, 7), filenotify (\"watched\", 1, 8))", "(, )"},
      {"filenotify (\"missing\", 0, 7)", "ERROR_FILE_NOT_FOUND"},
      {"filenotify (\"nofolder\\missing\", 0, 7)", "ERROR_PATH_NOT_FOUND"},
      {"filenotify (\"a.txt\", 0, 7)", "ERROR_FILE_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    ZovRun run = sandbox.RunText(c.script);
    EXPECT_EQ(run.exitCode, 0) << c.script << "\n" << run.err << sandbox.ErrorLog();
    EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")), c.printed) << c.script;
  }
}

TEST(FileNotifyRun, WrongArgumentsEndTheRunWithTheBuiltinsMessage) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"filenotify \"watched\"", "filenotify requires tuple of order 3"},
      {"filenotify (\"watched\", 0)", "filenotify requires tuple of order 3"},
      {"filenotify (1, 0, 7)", "filenotify requires tuple of format (string, ref, ref)"},
      {"filenotify (\"watched\", \"0\", 7)", "filenotify requires tuple of format (string, ref, ref)"},
      {"filenotify (\"watched\", 0, 7.5)", "filenotify requires tuple of format (string, ref, ref)"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}
