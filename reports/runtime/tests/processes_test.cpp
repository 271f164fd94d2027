// Programs started from a report, in process: what the child gets in its environment, at
// what priority, what comes back, and what a failed start says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/processes/environment.h"
#include "reports/runtime/processes.h"
#include "reports/runtime/system.h"

namespace {

// Starts real child programs through the report's process routines and checks what each child saw
// and what the caller got back. The child, envrecorder from the TARVO_TEST_BIN folder, writes its
// findings to the file that RECORDER_OUT names. The fixture sets that variable before each test,
// and Record() waits for the file, parses it and removes it, so every start is read once before
// the next.
std::string Recorder() { return std::string(std::getenv("TARVO_TEST_BIN")) + "/envrecorder"; }

class ReportProcesses : public testing::Test {
 protected:
  void SetUp() override {
    record_ = std::filesystem::temp_directory_path() / ("recorder-" + std::to_string(getpid()) + ".txt");
    std::filesystem::remove(record_);
    platform::SetEnvironmentVariable("RECORDER_OUT", record_);
  }
  void TearDown() override { std::filesystem::remove(record_); }

  // The recorder's lines as name=value (and "priority", "words"), once it has written them.
  std::map<std::string, std::string> Record() {
    // A start may return before the child has written, so the file is polled: 400 tries 25 ms
    // apart, about 10 seconds.
    for (int attempt = 0; attempt < 400; ++attempt) {
      std::ifstream file(record_);
      std::stringstream text;
      text << file.rdbuf();
      if (text.str().find("priority") != std::string::npos) {
        std::map<std::string, std::string> fields;
        for (std::string line; std::getline(text, line);) {
          // Either separator ends the name, so "TCPPort=2001" and a line with a blank after its
          // name both split into name and value.
          size_t cut = line.find_first_of("= ");
          fields[line.substr(0, cut)] = line.substr(cut + 1);
        }
        // Without this the next Record() could read the previous child's answers.
        std::filesystem::remove(record_);
        return fields;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // On a timeout the lookups in the tests yield empty strings, so the expectations fail instead
    // of the test hanging.
    return {};
  }

  std::string record_;
};

TEST_F(ReportProcesses, AMissingProgramWarnsWhenWaitedForAndIsSilentOtherwise) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunAndWait("/nowhere/missing", "missing", 0, "host", 2001, "key"), 1);
  std::string warned = testing::internal::GetCapturedStderr();
  EXPECT_NE(warned.find("Cannot create process /nowhere/missing because ERROR_FILE_NOT_FOUND"), std::string::npos)
      << warned;

  testing::internal::CaptureStderr();
  // The start that does not wait reports failure by 0 alone, where the waiting one above answers 1
  // and warns.
  EXPECT_EQ(RunWithEnv("/nowhere/missing", "missing", 1, "host", 2001, "key"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ReportProcesses, EachChildGetsItsOwnSettingsAndTheReportKeepsItsOwn) {
  platform::SetEnvironmentVariable("UserKey", std::nullopt);
  EXPECT_GT(RunWithEnv(Recorder().c_str(), "envrecorder", 0, "books.example", 2001, "K1"), 0);
  std::map<std::string, std::string> seen = Record();
  EXPECT_EQ(seen["UserKey"], "K1");
  EXPECT_EQ(seen["ServerHost"], "books.example");
  EXPECT_EQ(seen["TCPPort"], "2001");
  EXPECT_EQ(seen["priority"], "idle");

  // A start that sets no key sees none: the last child's settings stayed with it.
  EXPECT_EQ(RunShown(Recorder().c_str(), "envrecorder", 0), 0);
  seen = Record();
  EXPECT_EQ(seen["UserKey"], "<unset>");
  EXPECT_EQ(seen["ServerHost"], "<unset>");
  EXPECT_EQ(seen["priority"], "normal");
  EXPECT_FALSE(platform::GetEnvironmentVariable("UserKey"));

  // The report now has a key of its own, which must survive a start that hands the child another
  // one.
  platform::SetEnvironmentVariable("UserKey", "mine");
  EXPECT_EQ(RunAndWait(Recorder().c_str(), "", 1, "other", 7, "K2"), 0);
  EXPECT_EQ(Record()["UserKey"], "K2");
  EXPECT_EQ(platform::GetEnvironmentVariable("UserKey"), "mine");
  platform::SetEnvironmentVariable("UserKey", std::nullopt);
}

TEST_F(ReportProcesses, ExitCodesComeBackWhole) {
  for (const char* code : {"22", "-1"}) {
    platform::SetEnvironmentVariable("RECORDER_EXIT", code);
    // The -1 shows that the code is not cut to the low eight bits, which would give 255.
    EXPECT_EQ(RunAndWait(Recorder().c_str(), "envrecorder x", 0, "h", 1, "k"), std::atoi(code));
  }
  platform::SetEnvironmentVariable("RECORDER_EXIT", std::nullopt);
}

TEST_F(ReportProcesses, ASystemCommandAnswersItsExitStatus) {
  char result[4] = {};
  // The X closes the command text and is not run: "exit 3X" answers 3, in the first of the four
  // result bytes.
  RtSysCall("exit 3X", result);
  EXPECT_EQ(result[0], 3);
  EXPECT_EQ(result[1] | result[2] | result[3], 0);
  // Answers 0 if the shell was started under the name sh, and 9 otherwise.
  RtSysCall("test \"$0\" = sh && exit 0; exit 9X", result);
  EXPECT_EQ(result[0], 0);
}

}  // namespace
