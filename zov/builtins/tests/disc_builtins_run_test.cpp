// The disc builtins in scripts run by the zov program, burning on recorder R, a "stdio:"
// drive on an image file in the test's folder; isoinfo and xorriso read the images back. A
// run that the test kit looks at waits at its gate until the test has seen its window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/test_process.h"
#include "zov/main/tests/run_window.h"
#include "zov/main/tests/run_zov.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::TestProcess;

const bool private_desktop = platform::testing::UsePrivateDesktop();

// Bytes that show a misplaced block: the block number in each 2048-byte block.
std::string Pattern() {
  std::string bytes;
  for (int block = 0; block < 3; ++block) bytes += std::string(2048, static_cast<char>('0' + block));
  return bytes;
}

// A folder outside the drive table in the rooted backslash form.
std::string WindowsForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

class DiscBuiltinsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    Write("a.txt", "alpha\n");
    Write("b.txt", Pattern());
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(sandbox_.folder() + "/" + name, std::ios::binary) << bytes;
  }
  std::string Image() const { return sandbox_.folder() + "/disc.iso"; }
  std::string Recorders() const { return "R=stdio:" + Image(); }
  std::string StagingFolder() const { return sandbox_.folder() + "/data/tarvo/localappdata/CD Burning"; }

  // The run's printed result, with the recorder configured.
  std::string Printed(const std::string& script) const {
    ZovRun run = sandbox_.RunText(script, {{"TARVO_RECORDERS", Recorders()}});
    EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.err << sandbox_.ErrorLog();
    return run.out.size() >= 2 ? run.out.substr(0, run.out.size() - 2) : run.out;
  }

  // What a tool prints about the image.
  std::string Tool(const std::string& program, const std::vector<std::string>& arguments) const {
    ZovRun run = sandbox_.Run(arguments, {}, program);
    EXPECT_EQ(run.exitCode, 0) << program << "\n" << run.err;
    return run.out;
  }
  std::string Extracted(const std::string& name) const {
    return Tool("/usr/bin/isoinfo", {"-J", "-x", "/" + name, "-i", Image()});
  }

  std::vector<std::string> Staged() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(StagingFolder())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the script up to its line "burnt" (a string may hold a line feed), lists what the main window handled of
  // message 32824, then lets the script end at its gate: the messages and the result line after.
  struct Watched {
    std::vector<std::string> messages;
    std::string result;
  };
  Watched RunWatched(const std::string& burn, const std::vector<std::string>& environment,
                     const std::string& answer_dialog = "") {
    const std::string gate = sandbox_.folder() + "/gate";
    EXPECT_EQ(mkfifo(gate.c_str(), 0600), 0);
    const std::string script =
        sandbox_.WriteScript("watched.zov", "let r = " + burn + " in valof (\"burnt\n\"; (let g = input \"" + gate +
                                                "\" in \"\"); res (\"result\", r, cd_getdrives ()))");
    std::vector<std::string> variables = {"TARVO_HEADLESS=1", "XDG_DATA_HOME=" + sandbox_.folder() + "/data"};
    variables.insert(variables.end(), environment.begin(), environment.end());
    TestProcess run(Zov(), {script}, variables, sandbox_.folder());
    RunWindow window = FindMainWindow(run.pid());
    Watched watched;
    if (window.hwnd.empty()) {
      ADD_FAILURE() << "no window: " << run.ErrorText();
      return watched;
    }
    if (!answer_dialog.empty()) AnswerDialog(window, answer_dialog);
    if (run.ReadLineStartingWith("burnt").empty()) ADD_FAILURE() << "the burn did not end";
    for (const std::string& line : Ask(window, "messages " + window.hwnd).lines)
      if (line.rfind("32824 ", 0) == 0) watched.messages.push_back(line);
    EXPECT_TRUE(OpenGate(gate));
    watched.result = Result(run, "(result");
    EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText() << sandbox_.ErrorLog();
    return watched;
  }

  // Waits for the one dialog waiting for an answer and checks its caption, then answers it.
  static void AnswerDialog(RunWindow& window, const std::string& answer) {
    for (auto start = std::chrono::steady_clock::now(); !PastDeadline(start); Pause()) {
      std::vector<std::string> boxes = window.control->Request("boxes").lines;
      if (boxes.empty()) continue;
      ASSERT_EQ(boxes.size(), 1u);
      std::vector<std::string> fields = Fields(boxes[0]);
      ASSERT_GE(fields.size(), 2u);
      EXPECT_EQ(fields[1], "Please Insert a Blank CD");
      Ask(window, "answer " + fields[0] + " " + answer);
      return;
    }
    ADD_FAILURE() << "no dialog came";
  }

  ZovSandbox sandbox_;
};

TEST_F(DiscBuiltinsRun, APathTupleWithAVolumeNameBurnsTheFilesWithProgressAndEmptiesTheStagingFolder) {
  Watched watched = RunWatched(
      "let p = 0 in let r = cd_burn ((\"a.txt\", \"b.txt\"), \"VOL1\", 0, p) in "
      "(r, p, cd_getlasterror ())",
      {"TARVO_RECORDERS=" + Recorders()});
  EXPECT_EQ(watched.result, "(result, (, 100, ERROR_SUCCESS), (R))");
  EXPECT_EQ(watched.messages, (std::vector<std::string>{"32824 1 0", "32824 0 0"}));
  EXPECT_NE(Tool("/usr/bin/isoinfo", {"-d", "-i", Image()}).find("Volume id: VOL1\n"), std::string::npos);
  EXPECT_EQ(Extracted("a.txt"), "alpha\n");
  EXPECT_TRUE(Extracted("b.txt") == Pattern());
  EXPECT_TRUE(Staged().empty());
}

TEST_F(DiscBuiltinsRun, WithoutARecorderTheBurnFailsAndTheDriveListsAreEmpty) {
  Watched watched = RunWatched(
      "(cd_burn (\"a.txt\", \"b.txt\"), shellcd_burn (), dvd_burn (\"a.txt\", \"b.txt\"), "
      "dvd_getdrives (), shellcd_getdrives (), cd_getlasterror ())",
      {});
  EXPECT_EQ(watched.result,
            "(result, (IMAPI_E_DEVICE_NOTPRESENT, IMAPI_E_DEVICE_NOTPRESENT, ERROR_FILE_NOT_FOUND, (), (), "
            "IMAPI_E_DEVICE_NOTPRESENT), ())");
  EXPECT_EQ(watched.messages, (std::vector<std::string>{"32824 1 0", "32824 0 0", "32824 1 0", "32824 0 0"}));
}

TEST_F(DiscBuiltinsRun, AReadOnlyImageHoldsNoBlankDiscAndCancellingTheDialogAbortsTheBurn) {
  Write("disc.iso", "");
  chmod(Image().c_str(), 0444);
  const std::string policy = sandbox_.WriteScript("policy", "caption Please Insert a Blank CD => open\n");
  Watched watched = RunWatched("cd_burn (\"a.txt\", \"b.txt\")",
                               {"TARVO_RECORDERS=" + Recorders(), "TARVO_BOX_POLICY=" + policy}, "cancel");
  EXPECT_EQ(watched.result, "(result, IMAPI_E_USERABORT, (R))");
  ASSERT_FALSE(watched.messages.empty());
  EXPECT_EQ(watched.messages.front(), "32824 1 0");
  EXPECT_EQ(watched.messages.back(), "32824 0 0");
  EXPECT_EQ(fs::file_size(Image()), 0u);
  EXPECT_EQ(Staged(), (std::vector<std::string>{"a.txt", "b.txt"})) << "an aborted burn keeps what it staged";
}

TEST_F(DiscBuiltinsRun, ASimulatedBurnEndsAtAHundredAndLeavesTheImageAsItWas) {
  Write("disc.iso", "old image");
  EXPECT_EQ(Printed("let p = 0 in let r = cd_burn ((\"a.txt\", \"b.txt\"), \"V\", 1, p) in (r, p)"), "(, 100)");
  EXPECT_EQ(ReadFile(Image()), "old image");
}

TEST_F(DiscBuiltinsRun, PathsAloneBurnUnderTheNameBackup) {
  EXPECT_EQ(Printed("cd_burn (\"a.txt\", \"b.txt\")"), "");
  EXPECT_NE(Tool("/usr/bin/isoinfo", {"-d", "-i", Image()}).find("Volume id: BACKUP\n"), std::string::npos);
  EXPECT_TRUE(Extracted("b.txt") == Pattern());
}

TEST_F(DiscBuiltinsRun, TheDvdBurnerWritesItsListOfFiles) {
  EXPECT_EQ(Printed("let p = 0 in let r = dvd_burn ((\"a.txt\", \"b.txt\"), \"DVD\", 0, p) in "
                    "(r, p, dvd_getdrives (), dvd_getlasterror ())"),
            "(, 100, (R), ERROR_SUCCESS)");
  const std::string listing = Tool("/usr/bin/xorriso", {"-indev", Image(), "-find", "/", "-type", "f"});
  EXPECT_NE(listing.find("'/a.txt'"), std::string::npos) << listing;
  EXPECT_NE(listing.find("'/b.txt'"), std::string::npos) << listing;
  EXPECT_EQ(Extracted("a.txt"), "alpha\n");
}

// The staging folder is handed out in Windows form; a second burn has nothing to burn, and
// the burner that tells the last result is a new one.
TEST_F(DiscBuiltinsRun, TheShellBurnsWhatWasStagedAndEmptiesTheStagingFolder) {
  EXPECT_EQ(Printed("let a = shellcd_addfile \"a.txt\" in (a, shellcd_getstagepath (), shellcd_getdrives (), "
                    "shellcd_burn (), shellcd_burn (), shellcd_getlasterror ())"),
            "(, " + WindowsForm(StagingFolder()) + "\\, (R), , ERROR_EMPTY, ERROR_SUCCESS)");
  EXPECT_EQ(Extracted("a.txt"), "alpha\n");
  EXPECT_TRUE(Staged().empty());
}

// A folder cannot be written as a disc: each burn fails, the second of the run too, and the
// staged files stay for another try.
TEST_F(DiscBuiltinsRun, ARecorderThatCannotBeWrittenFailsEveryBurn) {
  fs::create_directory(sandbox_.folder() + "/folder");
  ZovRun run = sandbox_.RunText(
      "(cd_burn (\"a.txt\", \"b.txt\"), dvd_burn (\"a.txt\", \"b.txt\"), "
      "dvd_burn (\"a.txt\", \"b.txt\"))",
      {{"TARVO_RECORDERS", "R=stdio:" + sandbox_.folder() + "/folder"}});
  const std::string failed = "Failed to open device (a pseudo-drive)";
  EXPECT_EQ(run.out, "(IMAPI_E_GENERIC, " + failed + ", " + failed + ")\r\n") << run.err << sandbox_.ErrorLog();
  EXPECT_EQ(Staged(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Letters come from the setting in either case, with or without a colon, and the lists go
// in letter order; the shell burns on the first recorder alone.
TEST_F(DiscBuiltinsRun, RecordersTakeTheSettingsLettersInLetterOrder) {
  ZovRun run =
      sandbox_.RunText("(cd_getdrives (), dvd_getdrives (), shellcd_getdrives ())",
                       {{"TARVO_RECORDERS", "t:=stdio:" + sandbox_.folder() + "/t.iso; r = " + Recorders().substr(2)}});
  EXPECT_EQ(run.out, "((R, T), (R, T), (R))\r\n") << run.err << sandbox_.ErrorLog();
}

TEST_F(DiscBuiltinsRun, WhatCannotBeBurntComesBackAsTheFailureText) {
  struct Case {
    std::string script;
    std::string result;
  } cases[] = {
      {"cd_burn (\"a.txt\", \"missing.txt\")", "ERROR_FILE_NOT_FOUND"},
      {"dvd_burn (\"a.txt\", \"missing.txt\")", "ERROR_FILE_NOT_FOUND"},
      {"cd_burn ()", "ERROR_EMPTY"},
      {"dvd_burn ()", "ERROR_EMPTY"},
      {"shellcd_addfile \"missing.txt\"", "ERROR_FILE_NOT_FOUND"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printed(c.script), c.result) << c.script;
  EXPECT_FALSE(fs::exists(Image())) << "nothing was burnt";
}

TEST_F(DiscBuiltinsRun, WrongOperandsEndTheRun) {
  struct Case {
    std::string script;
    std::string message;
  } cases[] = {
      {"cd_burn (\"a.txt\", 5)", "cd_burn requires tuple"},
      {"cd_burn \"a.txt\"", "cd_burn requires tuple"},
      {"cd_burn ((\"a.txt\", 5), \"V\")", "cd_burn requires tuple"},
      {"cd_burn ((\"a.txt\"), 5)", "cd_burn requires tuple"},
      {"cd_burn ((\"a.txt\", \"b.txt\"), \"V\", \"1\", 0)", "cd_burn requires tuple"},
      {"dvd_burn (\"a.txt\", 5)", "cd_burn requires tuple"},
      {"shellcd_addfile 5", "shellcd_addfile requires string"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
