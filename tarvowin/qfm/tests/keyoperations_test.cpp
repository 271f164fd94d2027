// Key and record operations of the client against the real action server on a sample
// company: the scan walker's requests and calls, deletions by a scan's callback, the
// address iterator, the find cache, and SaveRecord's writes, as the server logs them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "actionserver/tests/serverfixture.h"
#include "platform/testing/test_process.h"

namespace {

using platform::testing::FirstShownBox;
using platform::testing::TestProcess;

struct HelperRun {
  int exitCode = -1;
  std::string out;
  std::string box;
  std::string log;  // what the server logged while the helper ran
};

class KeyOperationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::string(MakeTemporaryFolder());
    server_ = new ServerProcess(MakeSampleCompany(*folder_));
  }
  static void TearDownTestSuite() {
    delete server_;
    RemoveFolder(*folder_);
    delete folder_;
  }

  static HelperRun Run(const std::vector<std::string>& commands) {
    const size_t before = server_->Log().size();
    std::vector<std::string> args{std::to_string(server_->port())};
    args.insert(args.end(), commands.begin(), commands.end());
    TestProcess helper("qfm_key_operations_helper", args);
    HelperRun run;
    run.out = helper.ReadRest();
    const int status = helper.Wait();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.box = FirstShownBox(helper.ErrorText()).text;
    run.box = run.box.substr(0, run.box.find('\r'));
    // The server writes the lines of reads a moment after it answers them, but always before
    // the line that the connection closed: once that is there, the run's lines are all there.
    for (const std::string& peer : Peers(server_->Log().substr(before))) {
      EXPECT_TRUE(server_->WaitForLog(" " + peer + " closed", before)) << peer;
    }
    run.log = server_->Log().substr(before);
    return run;
  }

  // The peers (address:port) of the connections the log shows being made.
  static std::vector<std::string> Peers(const std::string& log) {
    std::vector<std::string> peers;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      const std::vector<std::string> words = Words(line);
      if (words.size() == 4 && words[3] == "connected") peers.push_back(words[2]);
    }
    return peers;
  }

  // The output line that starts with the word.
  static std::string Line(const HelperRun& run, const std::string& word) {
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(word + " ", 0) == 0) return line.substr(word.size() + 1);
    return "";
  }

  // The log lines that hold every one of the texts.
  static std::vector<std::string> Logged(const HelperRun& run, const std::vector<std::string>& texts) {
    std::vector<std::string> found;
    std::istringstream lines(run.log);
    for (std::string line; std::getline(lines, line);) {
      bool all = true;
      for (const std::string& text : texts) all = all && line.find(text) != std::string::npos;
      if (all) found.push_back(line);
    }
    return found;
  }

  static std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  }

  static std::string* folder_;
  static ServerProcess* server_;
};

std::string* KeyOperationsTest::folder_ = nullptr;
ServerProcess* KeyOperationsTest::server_ = nullptr;

// A reply of 512 keys hands 511 to the callback; the 512th starts the next request with its
// own address, so every key comes once, in key order.
TEST_F(KeyOperationsTest, ScansWalkTheServersRepliesOfAtMost511Keys) {
  struct Case {
    const char* type;
    int keys;
    size_t requests;
  } cases[] = {{"Z1", 1200, 3}, {"Z2", 511, 1}, {"Z3", 512, 2}};
  for (const Case& c : cases) {
    const std::string made = Line(Run({"make", c.type, std::to_string(c.keys)}), "made");
    const std::vector<std::string> addresses = Words(made);
    ASSERT_EQ(addresses.size(), static_cast<size_t>(c.keys)) << c.type;
    HelperRun scan = Run({"scan", c.type});
    EXPECT_EQ(scan.exitCode, 0) << scan.box;
    char last[16];
    std::snprintf(last, sizeof last, "K%05d", c.keys);
    EXPECT_EQ(Line(scan, "calls"),
              std::to_string(c.keys) + " ordered 1 last " + last + " " + addresses.back() + " count 0")
        << c.type;
    const std::vector<std::string> requests = Logged(scan, {"NRV_BSCAN", std::string("HJ01") + c.type});
    EXPECT_EQ(requests.size(), c.requests) << c.type << scan.log;
    if (c.keys == 512 && requests.size() == 2) {
      EXPECT_NE(requests[1].find(std::string("\"HJ01") + c.type + last + "\" to "), std::string::npos) << requests[1];
      EXPECT_NE(requests[1].find(" from " + addresses.back() + ": 1 entries"), std::string::npos) << requests[1];
    }
  }
}

TEST_F(KeyOperationsTest, ACallbackAnsweringZeroDeletesTheWholeRange) {
  Run({"make", "Z4", "5"});
  HelperRun run = Run({"reject", "Z4", "scan", "Z4"});
  EXPECT_EQ(Line(run, "rejected"), "5");
  EXPECT_EQ(Line(run, "calls").rfind("0 ", 0), 0u) << run.out;
  EXPECT_EQ(Logged(run, {"NRV_DEL", "HJ01Z4", "deleted at"}).size(), 5u) << run.log;
}

TEST_F(KeyOperationsTest, AddressesFiledUnderOneKeyComeOneACallThenZero) {
  const std::string made = Line(Run({"same", "Z5", "3"}), "made");
  HelperRun run = Run({"addresses", "Z5"});
  EXPECT_EQ(Line(run, "addresses"), made + " 0");
  EXPECT_EQ(Logged(run, {"NRV_BSCAN", "HJ01Z5"}).size(), 1u) << run.log;
}

// Found keys are answered from the cache until a delete; misses and blank keys are not
// kept, and blank key fields are never asked.
TEST_F(KeyOperationsTest, FoundKeysAreKeptUntilADelete) {
  const std::vector<std::string> made = Words(Line(Run({"make", "Z6", "2"}), "made"));
  ASSERT_EQ(made.size(), 2u);
  HelperRun run = Run({"find", "Z6"});
  EXPECT_EQ(Line(run, "found"), made[0] + " " + made[0] + " 0 0 0 " + made[0] + " " + made[0]);
  EXPECT_EQ(Logged(run, {"NRV_FIND", "\"HJ01Z6K00001\""}).size(), 2u) << run.log;
  EXPECT_EQ(Logged(run, {"NRV_FIND", "\"HJ01Z6K09999\""}).size(), 2u) << run.log;
  EXPECT_EQ(Logged(run, {"NRV_FIND", "\"HJ01Z6\""}).size(), 0u) << run.log;
}

// A record whose size changed is erased where it was (zeros, then its key deleted there)
// and made anew.
TEST_F(KeyOperationsTest, ARecordThatChangedSizeMovesToANewPlace) {
  HelperRun run = Run({"resize", "Z7"});
  ASSERT_EQ(run.exitCode, 0) << run.box;
  const std::vector<std::string> moved = Words(Line(run, "moved"));
  ASSERT_EQ(moved.size(), 8u) << run.out;
  EXPECT_NE(moved[0], moved[1]);
  EXPECT_EQ(std::vector<std::string>(moved.begin() + 2, moved.end()),
            (std::vector<std::string>{"changed", "0", "zeros", "1", "find", "0"}));
  const std::vector<std::string> changes = Logged(run, {" address "});
  std::vector<std::string> kinds;
  for (const std::string& line : changes)
    for (const char* kind : {"NRV_WRITE", "NRV_DEL", "NRV_NEW"})
      if (line.find(kind) != std::string::npos) kinds.push_back(kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"NRV_NEW", "NRV_WRITE", "NRV_DEL", "NRV_NEW"})) << run.log;
  EXPECT_EQ(Logged(run, {"NRV_WRITE", "written at " + moved[0]}).size(), 1u) << run.log;
  EXPECT_EQ(Logged(run, {"NRV_DEL", "deleted at " + moved[0]}).size(), 1u) << run.log;
  EXPECT_EQ(Logged(run, {"NRV_NEW", "new at " + moved[1]}).size(), 1u) << run.log;
}

TEST_F(KeyOperationsTest, TheCompanyRecordIsNotWrittenBelowAuthority8) {
  HelperRun run = Run({"company", "Z8"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.box, "Attempt to write Company Data at 7 authority");
  EXPECT_EQ(Line(run, "changed"), "1");
  EXPECT_TRUE(Logged(run, {"NRV_WRITE"}).empty()) << run.log;
}

TEST_F(KeyOperationsTest, AWriteBelowTheFirstRecordAddressEndsTheClient) {
  HelperRun run = Run({"write1023"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.box, "Attempt to write to address 1023 in data.acc");
  EXPECT_TRUE(Logged(run, {"NRV_WRITE"}).empty()) << run.log;
}

}  // namespace
