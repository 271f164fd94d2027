// The user's context on a small company read directly from its files: the authority check
// and what it loads, the completion of open parameter ranges and the range tests.
#include "reports/runtime/usercontext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actionserver/tests/serverfixture.h"
#include "common/dbfiles/database.h"
#include "platform/base/bytes.h"
#include "platform/processes/environment.h"
#include "reports/runtime/dbaccess.h"
#include "reports/runtime/globalframe.h"
#include "reports/runtime/indexfile.h"
#include "reports/runtime/pages.h"
#include "reports/runtime/recordreaders.h"
#include "reports/runtime/tests/printcapture.h"

namespace {

// Builds a small company database in a temporary folder, opens it through the runtime, and checks
// what the authority check loads, how open ranges are filled in and which values match. The
// functions under test take no arguments, so shared state carries everything: tests write
// environment variables, parameter bytes or reader buffers, make the call, and read UserState,
// ReaderState, CompanyName or AccountPeriod afterwards. Cases therefore reset that state before
// setting up their own. The tests on the fixture share one open database; the plain range tests
// work on memory alone.
std::string Padded(const std::string& text, size_t width) {
  std::string padded = text;
  padded.resize(width, ' ');
  return padded;
}

// Builds a zero-filled record with the blank-padded 56-byte key at offset 4, then lays each text
// at its offset from the start of the record. Size must be at least 60, and a text has to end
// within it; one placed below offset 60 would overwrite the key.
void Put(Database& db, const std::string& key, uint32_t size, const std::vector<std::pair<uint32_t, std::string>>& texts = {}) {
  std::vector<uint8_t> record(size, 0);
  std::memcpy(record.data() + 4, Padded(key, 56).data(), 56);
  for (const auto& [offset, text] : texts) std::memcpy(record.data() + offset, text.data(), text.size());
  // The entity is set from the first four bytes of the key before the append: "HJ01" for the user
  // records, four blanks for the company's first record.
  std::memcpy(db.entity, record.data() + 4, 4);
  AppendRecord(db, record.data(), size);
}

// MANAGER has a period and parameters; NOPERIOD has neither period nor parameters; OLDPER
// has a blank period and parameters whose to-period is 200907; MAILER has mail settings.
void MakeCompany(const std::string& folder) {
  // The ASSERT macros return from the enclosing function, so MakeCompany has to return void.
  ASSERT_TRUE(CreateDatabase(folder, dbfiles::Variant::Acc));
  Database db;
  ASSERT_EQ(OpenDatabase(db, folder), "");
  Put(db, "    01HJ01", 956, {{76, "HARBOUR     "}});
  Put(db, "HJ0102HARBOUR", 482, {{60, Padded("Harbour Joinery Pty Ltd", 30)}});
  Put(db, "HJ0108MANAGER", 338, {{60, "202103"}});
  // The to-period 202106 differs from the user's own period 202103, so taking the wrong one of the
  // two would show in the test.
  Put(db, "HJ01FBMANAGER", 1648, {{138, "202106"}});
  // Without a text at offset 60 the period stays six NULs, a different case from the six blanks of
  // OLDPER.
  Put(db, "HJ0108NOPERIOD", 338);
  Put(db, "HJ0108OLDPER", 338, {{60, "      "}});
  Put(db, "HJ01FBOLDPER", 1648, {{138, "200907"}});
  Put(db, "HJ0108MAILER", 338, {{60, "199912"}});
  Put(db, "HJ01GDMAILER", 254, {{60, "smtp.harbour.example"}});
  Put(db, "HJ0118TIMBER", 280, {{220, Padded("WOOD", 12)}});
  CloseDatabase(db);
}

// Building and opening the database happens once for the suite, while the runtime's state is
// cleared for each test.
class UserContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::string(MakeTemporaryFolder());
    MakeCompany(*folder_);
    previous_ = new std::filesystem::path(std::filesystem::current_path());
    // RtOpenDb takes no path, so the new folder has to be the current one before the call. The old
    // folder is kept for the teardown.
    std::filesystem::current_path(*folder_);
    RtOpenDb();
    BtreeInit();
  }
  static void TearDownTestSuite() {
    // Undoes the setup in reverse, so that by the time the folder is removed its database is
    // closed and it is no longer the current folder.
    RtCloseDb();
    std::filesystem::current_path(*previous_);
    RemoveFolder(*folder_);
    delete folder_;
    delete previous_;
  }
  // The table tests also call this themselves for each row, because googletest runs it only once
  // per test. Without that a row could pass on what the row before it had loaded.
  void SetUp() override {
    Globals().serverRecords = 0;
    UserState() = UserContext{};
    ReaderState() = ReaderContext{};
    std::memset(CompanyName, 0, kCompanyNameWidth);
    std::memset(AccountPeriod, 0, kAccountPeriodWidth);
  }
  static std::string Text(const void* field, size_t n) { return std::string(static_cast<const char*>(field), n); }
  static std::string* folder_;
  static std::filesystem::path* previous_;
};
std::string* UserContextTest::folder_ = nullptr;
std::filesystem::path* UserContextTest::previous_ = nullptr;

TEST_F(UserContextTest, TooLittleAuthorityPrintsTheRefusalAndLoadsNothing) {
  struct Case {
    std::optional<std::string> authority;
    int32_t answer;
    std::string refusal;
  };
  const Case cases[] = {
      {"3", 1, ""},
      {"2", 0, "Your level of authority 2 is less than that required: 3"},
      {std::nullopt, 0, "Your level of authority 0 is less than that required: 3"},
  };
  for (const Case& c : cases) {
    SetUp();
    platform::SetEnvironmentVariable("UserKey", "HJ0108MANAGER");
    platform::SetEnvironmentVariable("Authority", c.authority);
    // Starts at -1, which is neither answer, so a value left unassigned cannot pass for a refusal.
    int32_t answer = -1;
    const std::string printed = Printed([&] { answer = CheckAuthority(); });
    EXPECT_EQ(answer, c.answer) << c.refusal;
    // An empty text is found at the start of any string, so for authority 3 the answer and the
    // company name decide the row.
    EXPECT_EQ(printed.find(c.refusal) != std::string::npos, true) << printed;
    // SetUp zeroed the name, so four NULs after a refusal show that the check stopped before
    // loading the company.
    EXPECT_EQ(Text(CompanyName, 4), c.answer == 1 ? "Harb" : std::string(4, '\0'));
  }
}

// The period comes from the user's record and, if that is blank, from the parameters. The account
// period is its last four characters with a leading 0 written as the letter O: 202103 gives 2103,
// 200907 gives 0907 and so O907.
TEST_F(UserContextTest, TheCheckLoadsTheUsersContextWithTheCompanysName) {
  struct Case {
    std::string userKey;
    std::string period;
    std::string accountPeriod;
    uint32_t mailSettings;  // 1: found
  };
  const Case cases[] = {
      {"HJ0108MANAGER", "202103", "2103", 0},
      // A blank period takes the parameters' to-period; July 2009 is written O907.
      {"HJ0108OLDPER", "200907", "O907", 0},
      // No period and no parameters: six NULs and four blanks.
      {"HJ0108NOPERIOD", std::string(6, '\0'), "    ", 0},
      {"HJ0108MAILER", "199912", "9912", 1},
      // Control characters in the key become blanks; the key is blank-padded.
      {std::string("HJ0108MAILER\t\x01", 14), "199912", "9912", 1},
  };
  platform::SetEnvironmentVariable("Authority", "3");
  for (const Case& c : cases) {
    SetUp();
    platform::SetEnvironmentVariable("UserKey", c.userKey);
    // The check runs inside the capture, so this one statement requires both the answer 1 and an
    // empty print.
    ASSERT_EQ(Printed([] { EXPECT_EQ(CheckAuthority(), 1); }), "");
    EXPECT_EQ(Text(UserState().period, 6), c.period) << c.userKey;
    EXPECT_EQ(Text(AccountPeriod, 4), c.accountPeriod) << c.userKey;
    EXPECT_EQ(Text(CompanyName, 30), Padded("Harbour Joinery Pty Ltd", 30)) << c.userKey;
    // Group and company are the first four characters of the user key, HJ and 01.
    EXPECT_EQ(Text(ReaderState().group, 2) + Text(ReaderState().company, 2), "HJ01");
    // The address stays 0 for users without mail settings, so it tells whether they were found;
    // the settings are read only after that.
    EXPECT_EQ(UserState().smtpAddress != 0, c.mailSettings == 1) << c.userKey;
    // Offset 60 is the one MakeCompany wrote the server name at, so the settings are held as the
    // whole record, key included.
    if (c.mailSettings == 1) EXPECT_EQ(Text(UserState().smtpSettings + 60, 20), "smtp.harbour.example");
  }
}

// The call ends the process, so EXPECT_DEATH runs it in a child and matches its error output. The
// key names company 02 of group HJ, for which MakeCompany writes no record.
TEST_F(UserContextTest, NoCompanyRecordEndsTheReport) {
  platform::SetEnvironmentVariable("Authority", "3");
  platform::SetEnvironmentVariable("UserKey", "HJ0208MANAGER");
  EXPECT_DEATH(CheckAuthority(), "Cannot find CompanyData");
}

// Parameter-record fields by offset.
void SetField(int32_t offset, const std::string& text) {
  // Copies just the length of the text; a text shorter than the field leaves the rest as it was,
  // which is why the callers pad.
  std::memcpy(UserState().parameters + offset, text.data(), text.size());
}
std::string Field(int32_t offset, size_t n) { return std::string(reinterpret_cast<const char*>(UserState().parameters + offset), n); }
int32_t IntField(int32_t offset) { return static_cast<int32_t>(platform::bytes::GetU32(UserState().parameters + offset)); }
void SetInt(int32_t offset, int32_t value) { platform::bytes::PutU32(UserState().parameters + offset, static_cast<uint32_t>(value)); }

// An empty to-value takes the from-value, so post codes from 4000 end at 4000. If both are empty
// it becomes the highest value, a run of z that may be shorter than the field: products get 12 z
// and 4 blanks. NULs count as empty just as blanks do, and the from-value is left as it was, NULs
// included.
TEST(ParameterRangesTest, OpenRangesAreCompleted) {
  struct Case {
    const char* name;
    int32_t from, to, width;
    std::string fromValue, toValue, wantFrom, wantTo;
  };
  const Case cases[] = {
      {"customers from ABC", 252, 264, 12, Padded("ABC", 12), std::string(12, ' '), Padded("ABC", 12), Padded("ABC", 12)},
      {"customers both blank", 252, 264, 12, std::string(12, ' '), std::string(12, '\0'), std::string(12, ' '), std::string(12, 'z')},
      {"customers closed", 252, 264, 12, Padded("A", 12), Padded("M", 12), Padded("A", 12), Padded("M", 12)},
      {"products", 172, 188, 16, std::string(16, '\0'), std::string(16, '\0'), std::string(16, '\0'), std::string(12, 'z') + "    "},
      {"turnover", 376, 388, 12, std::string(12, ' '), std::string(12, ' '), std::string(12, ' '), std::string(8, 'z') + "    "},
      {"documents", 432, 444, 12, std::string(12, ' '), std::string(12, ' '), std::string(12, ' '), std::string(6, 'z') + "      "},
      {"batches", 456, 464, 8, std::string(8, ' '), std::string(8, ' '), std::string(8, ' '), "zzzzzz  "},
      {"post codes", 364, 370, 6, "4000  ", "      ", "4000  ", "4000  "},
  };
  for (const Case& c : cases) {
    UserState() = UserContext{};
    SetField(c.from, c.fromValue);
    SetField(c.to, c.toValue);
    DefaultParameterRanges();
    EXPECT_EQ(Field(c.from, c.width), c.wantFrom) << c.name;
    EXPECT_EQ(Field(c.to, c.width), c.wantTo) << c.name;
  }
  struct DateCase {
    int32_t from, to, want;
  };
  // For dates 0 means open: from 40000 with no end gives 40000, and with neither end the range
  // runs to the largest 32-bit integer.
  for (const DateCase& c : {DateCase{0, 0, 2147483647}, DateCase{40000, 0, 40000}, DateCase{40000, 40100, 40100}}) {
    UserState() = UserContext{};
    SetInt(424, c.from);
    SetInt(428, c.to);
    DefaultParameterRanges();
    EXPECT_EQ(IntField(424), c.from);
    EXPECT_EQ(IntField(428), c.want) << c.from << " " << c.to;
  }
}

// All flags start at 1 so that clearing shows. The checks sit on both edges of the cleared
// stretch: 14 and 58 become 0, while their neighbours 13 and 59 keep their 1.
TEST(ParameterRangesTest, ReportInitClearsTheReportsFlagsOnly) {
  UserState() = UserContext{};
  for (int32_t& flag : UserState().flags) flag = 1;
  UserState().parameterSet = 24;
  ReportInit();
  EXPECT_EQ(UserState().parameterSet, 0);
  EXPECT_EQ(UserState().flags[13], 1);
  EXPECT_EQ(UserState().flags[14], 0);
  EXPECT_EQ(UserState().flags[58], 0);
  EXPECT_EQ(UserState().flags[59], 1);
}

// Puts the value straight into the record buffer the match functions look at, so no record has to
// be read from a file.
void SetBuffer(Reader reader, int32_t offset, const std::string& text) {
  std::memcpy(ReaderBuffer(reader) + offset, text.data(), text.size());
}

// With the same pattern at both ends, the # in 1#3 accepts the 5 of 153, but the fixed 3 refuses
// 154. Otherwise values compare as text between the two ends, so category 55 lies between 5 and 6,
// and turnover D lies beyond C.
TEST(RangeMatchTest, PatternsAndRanges) {
  struct Case {
    const char* name;
    int32_t (*match)();
    int32_t from, to;
    std::string fromValue, toValue;
    Reader reader;
    int32_t offset;
    std::string value;
    int32_t want;
  };
  const Case cases[] = {
      {"category pattern", MatchCategory, 300, 308, "1#3     ", "1#3     ", Reader::NameAddress, 332, "153     ", 1},
      {"category pattern differs", MatchCategory, 300, 308, "1#3     ", "1#3     ", Reader::NameAddress, 332, "154     ", 0},
      {"category range", MatchCategory, 300, 308, "B       ", "D       ", Reader::NameAddress, 332, "C9      ", 1},
      {"category NUL-filled reads blank", MatchCategory, 300, 308, "        ", "zzzzzzzz", Reader::NameAddress, 332,
       std::string(8, '\0'), 1},
      {"post code range", MatchPostCode, 364, 370, "4000  ", "4999  ", Reader::NameAddress, 210, "4123    ", 1},
      {"post code beyond", MatchPostCode, 364, 370, "4000  ", "4999  ", Reader::NameAddress, 210, "5123    ", 0},
      {"post code pattern", MatchPostCode, 364, 370, "41??  ", "41??  ", Reader::NameAddress, 210, "4123    ", 1},
      {"sales exec pattern", MatchSalesExec, 316, 328, Padded("J?", 12), Padded("J?", 12), Reader::Debtor, 118, Padded("JO", 12), 1},
      {"turnover range", MatchTurnover, 376, 388, Padded("A", 12), Padded("C", 12), Reader::Debtor, 142, Padded("D", 12), 0},
      {"debtor's further category", MatchDebtorCategory, 300, 308, "5       ", "6       ", Reader::Debtor, 290, "55      ", 1},
  };
  for (const Case& c : cases) {
    UserState() = UserContext{};
    SetField(c.from, c.fromValue);
    SetField(c.to, c.toValue);
    // Both buffers are blanked whole, so a function looking at the wrong field or reader finds
    // blanks and not the value of an earlier row.
    std::memset(ReaderBuffer(Reader::NameAddress), ' ', ReaderRecordSize(Reader::NameAddress));
    std::memset(ReaderBuffer(Reader::Debtor), ' ', ReaderRecordSize(Reader::Debtor));
    SetBuffer(c.reader, c.offset, c.value);
    EXPECT_EQ(c.match(), c.want) << c.name;
  }
}

// With the switch on, MatchGroup puts the parent in place of the product's group before comparing:
// TIMBER becomes WOOD and matches. With it off TIMBER is compared as it stands and fails, and the
// buffer is unchanged.
TEST_F(UserContextTest, AGroupPatternAndTheParentSwitch) {
  // The master's key is HJ0118TIMBER, so group and company must be set for it to be found; SetUp
  // has just cleared them.
  ReaderState().group[0] = 'H';
  ReaderState().group[1] = 'J';
  std::memcpy(ReaderState().company, "01", 2);
  struct Case {
    std::string range, group;
    int32_t parentSwitch, want;
    std::string groupAfter;
  };
  const Case cases[] = {
      {"A??", "ABC", 0, 1, "ABC"},
      {"A??", "AXY", 0, 1, "AXY"},
      {"A??", "BBC", 0, 0, "BBC"},
      // TIMBER's master names WOOD as its parent.
      {"WOOD", "TIMBER", 1, 1, "WOOD"},
      {"WOOD", "TIMBER", 0, 0, "TIMBER"},
  };
  for (const Case& c : cases) {
    UserState() = UserContext{};
    SetField(204, Padded(c.range, 12));
    SetField(216, Padded(c.range, 12));
    SetInt(880, c.parentSwitch);
    // Written anew for each row, since the row before may have replaced the group by its parent.
    SetBuffer(Reader::Product, 116, Padded(c.group, 12));
    EXPECT_EQ(MatchGroup(), c.want) << c.range << " " << c.group;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ReaderBuffer(Reader::Product)) + 116, 12), Padded(c.groupAfter, 12));
  }
}

}  // namespace
