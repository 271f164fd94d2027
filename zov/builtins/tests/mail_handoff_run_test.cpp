// The mail builtin in scripts run by the zov program, with a stand-in xdg-email first on
// PATH that records the words it was started with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zov/main/tests/run_zov.h"

namespace {

constexpr char kStandIn[] =
    "#!/bin/sh\n"
    "for word; do printf '%s\\000' \"$word\"; done > \"$RECORD.part\" && /bin/mv \"$RECORD.part\" \"$RECORD\"\n";

class MailHandOff : public ::testing::Test {
 protected:
  MailHandOff() {
    std::filesystem::create_directory(sandbox_.folder() + "/bin");
    std::filesystem::create_directory(sandbox_.folder() + "/empty");
    chmod(sandbox_.WriteScript("bin/xdg-email", kStandIn).c_str(), 0755);
  }
  // Runs the script with only the stand-in's folder (or an empty one) on PATH.
  ZovRun Run(const std::string& script, bool standIn = true) {
    return sandbox_.RunText(script, {{"PATH", sandbox_.folder() + (standIn ? "/bin" : "/empty")}, {"RECORD", Record()}});
  }
  std::string Record() const { return sandbox_.folder() + "/record"; }
  // The words the stand-in got; it runs on after the script has ended.
  std::vector<std::string> RecordedWords() const {
    for (int i = 0; i < 100 && !std::filesystem::exists(Record()); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return SplitAtNuls(ReadFile(Record()));
  }
  ZovSandbox sandbox_;
};

TEST_F(MailHandOff, TheMessageGoesToTheMailClientWordByWord) {
  ZovRun run = Run("mapisend (\"s\", \"t\", ((\"n\", \"a@b.test\", 1), (\"m\", \"c@d.test\", 2)), (\"f.pdf\", \"g.txt\"), 0)");
  EXPECT_EQ(run.out, "0\r\n") << run.err << sandbox_.ErrorLog();
  const std::string folder = sandbox_.folder();
  EXPECT_EQ(RecordedWords(), (std::vector<std::string>{"--subject", "s", "--body", "t", "--cc", "c@d.test", "--attach",
                                                       folder + "/f.pdf", "--attach", folder + "/g.txt", "a@b.test"}));
}

// What a careless or hostile script may give: an address that would read as an option, a
// class no recipient has, an empty address, an attachment that is no path, empty texts, a
// quiet send, and texts that a shell would read or that hold a character outside ASCII.
TEST_F(MailHandOff, OnlyWhatNamesARecipientOrAFileIsHandedOver) {
  ZovRun run = Run("mapisend (\"\", \"\", ((\"x\", \"--attach=/etc/shadow\", 1), (\"y\", \"b@c.test\", 3),"
                   " (\"z\", \"e@f.test\", 7), (\"w\", \"\", 1), (\"v\", \"g h;$(id)@i.test\", 1)),"
                   " (5, \"C:\\\\Reports\\\\caf\xe9.pdf\"), 1)");
  EXPECT_EQ(run.out, "0\r\n") << run.err << sandbox_.ErrorLog();
  std::vector<std::string> words = RecordedWords();
  ASSERT_EQ(words.size(), 5u) << ::testing::PrintToString(words);
  EXPECT_EQ(words[0], "--bcc");
  EXPECT_EQ(words[1], "b@c.test");
  EXPECT_EQ(words[2], "--attach");
  EXPECT_TRUE(words[3].starts_with("/") && words[3].ends_with("/Reports/caf\xc3\xa9.pdf")) << words[3];
  EXPECT_EQ(words[4], "g h;$(id)@i.test");
}

TEST_F(MailHandOff, WithoutAMailClientTheAnswerIsMinusOne) {
  ZovRun run = Run("mapisend (\"s\", \"t\", ((\"n\", \"a@b.test\", 1), (\"m\", \"c@d.test\", 2)), (), 0)", false);
  EXPECT_EQ(run.out, "-1\r\n") << run.err << sandbox_.ErrorLog();
}

TEST(MailHandOffOperands, WrongOperandsEndTheRun) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"mapisend (\"s\", \"t\", (\"a@b.test\", (\"n\", \"a@b.test\", 1)), (), 0)", "mapisend invalid args"},
      {"mapisend (\"s\", \"t\", ((\"n\", \"a@b.test\", 1), (\"n\", \"a@b.test\")), (), 0)",
       "mapisend expects tupel of triples as 3rd arg"},
      {"mapisend (\"s\", \"t\", ((\"n\", \"a@b.test\", \"1\"), (\"m\", \"c@d.test\", 2)), (), 0)",
       "mapisend invalid args"},
      {"mapisend (\"s\", \"t\", ((\"n\", 7, 1), (\"m\", \"c@d.test\", 2)), (), 0)", "mapisend invalid args"},
      {"mapisend (\"s\", \"t\", (), ())", "mapisend requires a 5-tuple"},
      {"mapisend (\"s\", \"t\", \"a@b.test\", (), 0)", "Invalid type for mapisend, string     as 3rd operand"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
