// A run-time error starts the error script with the message as one argument.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zov/main/tests/run_zov.h"

namespace {

TEST(ZovErrorScript, StartsWithTheMessageAsOneArgumentEvenWithQuotes) {
  ZovSandbox sandbox;
  namespace fs = std::filesystem;
  // The failing run is a copy of zov in the sandbox, so its program folder is the sandbox,
  // where "zov" is a recorder of its arguments.
  std::string run = sandbox.folder() + "/zovrun";
  fs::copy_file(BuiltProgram("zov"), run);
  fs::copy_file(std::string(getenv("TARVO_TEST_BIN")) + "/zov_args_recorder", sandbox.folder() + "/zov");
  std::string argsFile = sandbox.folder() + "/args";
  std::string script = sandbox.WriteScript("script.zov", "let t = (1, 2) in t \"x\"");

  ZovRun result = sandbox.Run({script}, {{"ZOV_TEST_ARGS_FILE", argsFile}}, run);
  EXPECT_EQ(result.exitCode, 1);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(argsFile) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<std::string> args = SplitAtNuls(ReadFile(argsFile));
  std::string message = script + " line 1, Tuple applied to \"string    \"";
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], "ZovExeErr.zov");
  EXPECT_EQ(args[1], message);
  EXPECT_EQ(args[2], "in");
  EXPECT_NE(args[3].find("script.zov"), std::string::npos) << args[3];
  EXPECT_NE(sandbox.ErrorLog().find(", " + message + ", Command Line:"), std::string::npos);

  struct stat info;
  ASSERT_EQ(stat((sandbox.folder() + "/data/tarvo/localappdata/ZovErrorLog.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
