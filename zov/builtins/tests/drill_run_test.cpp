// The drill hand-off in real zov runs: a stand-in client that owns the hand-off semaphore
// reads the block it is sent; without a client (or with one that keeps the semaphore) the
// question box is shown, and its Yes starts a stand-in for the client program, which records
// its command line; keys that cannot travel are handed nowhere. Also the key cut out of a
// clicked line and the new client's command line, and the drill builtins' operand errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"
#include "zov/builtins/drill_builtins.h"
#include "zov/builtins/drill_handoff.h"
#include "zov/main/tests/run_window.h"
#include "zov/main/tests/run_zov.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::TestProcess;

const bool private_desktop = platform::testing::UsePrivateDesktop();

constexpr char kQuestion[] = "No TARVO window is available for document drill down, open a new one?";
constexpr char kCaption[] = "Drill Down to TARVO WYSIWYG document";

std::string TestBin() { return std::getenv("TARVO_TEST_BIN"); }

// The 268 bytes a client printed as hex.
std::string BlockBytes(const std::string& line) {
  const std::string hex = line.substr(line.find(' ') + 1);
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string Padded(const std::string& text, size_t width) { return text + std::string(width - text.size(), '\0'); }

// A copy of zov in the sandbox, so that its program folder is the sandbox, where "tarvo" is a
// stand-in that records the command line it is started with.
class DrillRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(private_desktop);
    zov_ = sandbox_.folder() + "/zov";
    fs::copy_file(BuiltProgram("zov"), zov_);
    fs::copy_file(TestBin() + "/zov_command_line_recorder", sandbox_.folder() + "/tarvo");
    recorded_ = sandbox_.folder() + "/command_line";
  }

  ZovRun Run(const std::string& script, const std::string& policy = "") {
    std::vector<std::pair<std::string, std::string>> environment = {{"TARVO_TEST_COMMAND_LINE_FILE", recorded_}};
    if (!policy.empty()) environment.push_back({"TARVO_BOX_POLICY", Policy(policy)});
    return sandbox_.Run({sandbox_.WriteScript("drill.zov", script)}, environment, zov_);
  }

  std::string Policy(const std::string& rules) { return sandbox_.WriteScript("box-policy", rules); }

  // The command line the stand-in client recorded; empty when none was started.
  std::string Recorded(bool expected = true) {
    for (int i = 0; expected && i < 3000 && !fs::exists(recorded_); ++i) Pause();
    return fs::exists(recorded_) ? ReadFile(recorded_) : "";
  }

  // The sandbox as the run's program folder in Windows form.
  std::string WindowsFolder() const {
    std::string folder = sandbox_.folder();
    for (char& c : folder) c = c == '/' ? '\\' : c;
    return folder;
  }

  ZovSandbox sandbox_;
  std::string zov_;
  std::string recorded_;
};

TEST_F(DrillRun, AClientOwningTheSemaphoreReadsTheWholeBlockAndNoBoxIsShown) {
  TestProcess client(TestBin() + "/zov_drill_client", {"DrillX"});
  ASSERT_EQ(client.ReadLine(), "ready") << client.ErrorText();
  const ZovRun run = Run("drilldoc (\"\", \"tarvo.exe -x\", \"K123\", \"S9\", \"DrillX\", \"Invoices\", 1)");
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  EXPECT_FALSE(platform::testing::FirstShownBox(run.err).shown) << run.err;
  const std::string block = BlockBytes(client.ReadLineStartingWith("block "));
  const std::string expected =
      Padded("K123", 32) + Padded("S9", 32) + Padded("Invoices", 200) + std::string("\x01\0\0\0", 4);
  EXPECT_EQ(block, expected);
  EXPECT_EQ(Recorded(false), "") << "a client took it, so none is started";
  client.CloseInput();
  EXPECT_EQ(client.Wait(), 0);
}

// The client first gets requests it must never see; the next line it prints is the block of
// the good request after them.
TEST_F(DrillRun, KeysThatCannotTravelInQuotesHandNothingOffAndStartNothing) {
  TestProcess client(TestBin() + "/zov_drill_client", {"DrillQ"});
  ASSERT_EQ(client.ReadLine(), "ready") << client.ErrorText();
  // Single quotes delimit the keys, so they can hold double quotes and line breaks.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"K\"12", ""}, {" K12", ""}, {"", "S9"}, {"K12", "S\"9"}, {"K12", "S\r9"}, {"K\n12", ""}, {"K\x01" "2", ""}};
  for (const auto& [key, second] : refused) {
    const ZovRun run = Run("drilldoc (\"\", \"tarvo.exe\", '" + key + "', '" + second + "', \"DrillQ\", \"Doc\", 0)");
    EXPECT_EQ(run.exitCode, 0) << key << run.err << sandbox_.ErrorLog();
    EXPECT_FALSE(platform::testing::FirstShownBox(run.err).shown) << key << run.err;
  }
  const ZovRun good = Run("drilldoc (\"\", \"tarvo.exe\", \"K12\", \"\", \"DrillQ\", \"Doc\", 0)");
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(BlockBytes(client.ReadLine()).substr(0, 4), std::string("K12\0", 4));
  EXPECT_EQ(Recorded(false), "");
  client.CloseInput();
  EXPECT_EQ(client.Wait(), 0);
}

// The client keeps its unit until the run has asked: the run waits two seconds for it, then
// asks; the box is answered Yes where nobody sees it, which starts the stand-in.
TEST_F(DrillRun, AClientKeepingTheSemaphorePastTwoSecondsLeadsToTheQuestion) {
  TestProcess client(TestBin() + "/zov_drill_client", {"DrillH", "hold"});
  ASSERT_EQ(client.ReadLine(), "ready") << client.ErrorText();
  const auto start = std::chrono::steady_clock::now();
  const ZovRun run = Run("drilldoc (\"\", \"tarvo.exe\", \"K7\", \"S8\", \"DrillH\", \"Orders\", 0)");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  const platform::testing::ShownBox box = platform::testing::FirstShownBox(run.err);
  EXPECT_TRUE(box.shown) << run.err;
  EXPECT_EQ(box.caption, kCaption);
  EXPECT_EQ(box.text, kQuestion);
  EXPECT_EQ(Recorded(), WindowsFolder() + "\\tarvo.exe \"K7\" \"S8\"");
  client.WriteLine("release");
  EXPECT_EQ(client.ReadLine(), "released") << "the client was sent nothing";
  client.CloseInput();
  EXPECT_EQ(client.Wait(), 0);
}

// Six elements name no client, so a right click on the line asks at once; Yes through the
// test kit starts the stand-in with the key cut from the line.
TEST_F(DrillRun, ARightClickOnALineAsksAtOnceAndYesStartsTheClientWithTheKey) {
  const std::string gate = sandbox_.folder() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  const std::string script = sandbox_.WriteScript(
      "click.zov", "drill (\"\", \"tarvo.exe -x\", 0, 4, 0, 0); absco (0, 0); \"K123 Smith\";\n"
                   "(let g = input \"" + gate + "\" in \"\")");
  TestProcess run(zov_, {script},
                  {"TARVO_HEADLESS=1", "TARVO_TEST_COMMAND_LINE_FILE=" + recorded_,
                   "TARVO_BOX_POLICY=" + Policy("caption Drill Down* => open\n"),
                   "XDG_DATA_HOME=" + sandbox_.folder() + "/data"});
  RunWindow window = Started(run, 2);
  ASSERT_FALSE(window.hwnd.empty());
  Ask(window, "click " + window.hwnd + " 5 5 right");
  platform::testing::ControlReply boxes = Ask(window, "boxes");
  ASSERT_EQ(boxes.lines.size(), 1u);
  const std::string line = boxes.lines[0];
  EXPECT_EQ(line.substr(line.find('\t')), std::string("\t") + kCaption + "\t" + kQuestion + "\tYes,No");
  Ask(window, "answer " + line.substr(0, line.find('\t')) + " yes");
  EXPECT_EQ(Recorded(), WindowsFolder() + "\\tarvo.exe -x \"K123\"");
  ASSERT_TRUE(OpenGate(gate));
  EXPECT_EQ(WaitForExit(run), 0) << run.ErrorText();
}

TEST(DrillKeys, TheKeyIsCutFromTheLineAndEndsAtItsEnd) {
  const std::string line = "K123 Smith";
  const std::string long_line(100, 'x');
  struct Case {
    const std::string& text;
    int32_t offset, length;
    std::string key;
  } cases[] = {
      {line, 0, 4, "K123"},      {line, 5, 20, "Smith"}, {line, 10, 3, ""},
      {line, 40, 3, ""},         {line, 2, 0, ""},       {long_line, 0, 80, std::string(63, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(DrillKey(c.text, c.offset, c.length), c.key) << c.offset << " " << c.length;
}

TEST(DrillKeys, TheNewClientsCommandLineQuotesTheKeysAndAFolderWithBlanks) {
  DrillRequest request;
  request.client_command = "tarvo.exe host 2001";
  request.key = "K1";
  EXPECT_EQ(ClientCommandLine("C:\\Tarvo", request), "C:\\Tarvo\\tarvo.exe host 2001 \"K1\"");
  request.second_key = "S 2";
  EXPECT_EQ(ClientCommandLine("C:\\Program Files\\Tarvo", request),
            "\"C:\\Program Files\\Tarvo\\tarvo.exe\" host 2001 \"K1\" \"S 2\"");
  request.key = std::string(300, 'k');
  EXPECT_EQ(ClientCommandLine("C:\\Tarvo", request).size(), 259u);
}

TEST(DrillKeys, TextsLongerThanTheirFieldsAreCutInTheBlock) {
  DrillRequest request;
  request.key = std::string(40, 'k');
  request.second_key = std::string(40, 's');
  request.document = std::string(250, 'd');
  request.flags = 0x01020304;
  const auto block = DrillBlock(request);
  const std::string bytes(block.begin(), block.end());
  EXPECT_EQ(bytes, Padded(std::string(31, 'k'), 32) + Padded(std::string(31, 's'), 32) +
                       Padded(std::string(199, 'd'), 200) + std::string("\x04\x03\x02\x01", 4));
}

TEST(DrillKeys, WrongOperandsEndTheRun) {
  struct Case {
    std::string script;
    std::string message;
  } cases[] = {
      {"drill 1", "drill requires tuple"},
      {"drill (\"\", \"t\", 0, 4, 0)", "drill requires tuple order 6"},
      {"drill (\"\", \"t\", 0, 4, 0, 0, \"name\")", "drill requires tuple order 6"},
      {"drill (\"\", \"t\", \"0\", 4, 0, 0)", "drill invalid parameter type"},
      {"drill (\"\", \"t\", 0, 4, 0, 0, \"name\", 5)", "drill invalid parameter type"},
      {"drill (\"\", \"t\", -1, 4, 0, 0)", "drill invalid parameter type"},
      {"drill (\"\", \"t\", 0, 4, 0, -2)", "drill invalid parameter type"},
      {"drilldoc 1", "drilldoc requires tuple or order 7"},
      {"drilldoc (\"\", \"t\")", "drilldoc requires tuple order 7"},
      {"drilldoc (\"\", \"t\", \"k\", \"\", \"n\", \"d\", \"0\")", "drilldoc invalid parameter type"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
