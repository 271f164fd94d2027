// filenotify in scripts run by the zov program: its result for folders that can and cannot
// be watched, and the messages of wrong arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zov/main/tests/run_zov.h"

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
