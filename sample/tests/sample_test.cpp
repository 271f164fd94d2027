// makesample run as a user runs it, its database read back through the file layer and
// checked by the independent checker, and the record definitions parser.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/dbfiles/tests/testsupport.h"
#include "platform/base/bytes.h"
#include "sample/clientfiles.h"
#include "sample/recorddefs.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

// Runs makesample and the checker as separate programs and compares what they leave behind with
// the manifest, with fixed byte offsets and with the parsed definitions. SampleTest makes one
// company for its whole suite and opens the database afresh for each test; its tests only read, so
// they can share the folder. Records come through the index by RecordsOf or RecordsBetween and are
// decoded with RealAt, TextAt and GetU32. The remaining tests make their own folders or parse
// short texts in memory.
double RealAt(const uint8_t* p) {
  return std::bit_cast<double>(static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32));
}

std::string TextAt(const uint8_t* p, size_t width) { return std::string(reinterpret_cast<const char*>(p), width); }

// Splits lines of the form "KIND NAME VALUE" at the last blank, so a name may hold blanks itself:
// "balance DEBTORS C900 12.50" gives the name "DEBTORS C900" and the value "12.50". Values stay
// text, and a repeated name keeps its last value.
std::map<std::string, std::string> ManifestLines(const std::string& path, const std::string& kind) {
  std::map<std::string, std::string> values;
  std::istringstream lines(ReadText(path));
  std::string line;
  while (std::getline(lines, line)) {
    // A match at position 0 with the blank included, so a longer word that starts with the kind is
    // not taken for it.
    if (line.rfind(kind + " ", 0) != 0) continue;
    const size_t last = line.rfind(' ');
    values[line.substr(kind.size() + 1, last - kind.size() - 1)] = line.substr(last + 1);
  }
  return values;
}

// Holds one finished company for the suite and an open database for each test. GoogleTest builds a
// new fixture object per test, so a test may change db_.entity without touching the next one.
class SampleTest : public ::testing::Test {
 protected:
  // The folder has to exist before the run, which writes into it and starts from it. The exit code
  // is kept here and checked in SetUp, where a failure belongs to a test.
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    run_ = new ProgramRun(RunProgram(SuiteProgram("makesample"), {*folder_ / "company"}, folder_->path()));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete folder_;
  }
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so no test reads a company that
    // was not made or opened.
    ASSERT_EQ(run_->exitCode, 0) << run_->output;
    ASSERT_EQ(OpenDatabase(db_, *folder_ / "company"), "");
    // MakeKey takes the entity from the open database, so every key built after this belongs to
    // HJ01 until a test sets another.
    std::memcpy(db_.entity, "HJ01", 4);
  }
  void TearDown() override { CloseDatabase(db_); }

  // Every live record of a key type of HJ01, read through the index in key order.
  std::vector<std::vector<uint8_t>> RecordsOf(const char* keyType) {
    uint8_t from[kKeySize + 1], to[kKeySize + 1];
    // The empty text gives the lowest key of the type, all blanks. The upper key is a copy with
    // the same entity and type whose text is all z, which sorts after blanks, digits and letters.
    MakeKey(db_, from, keyType, "");
    std::memcpy(to, from, kKeySize + 1);
    // The first 6 bytes of a key are 4 of entity and 2 of key type; the text follows them.
    std::memset(to + 6, 'z', kKeyTextSize);
    return RecordsBetween(from, to);
  }
  // Answers the records in the order the index gives them, both end keys included, so the same key
  // twice fetches all its duplicates.
  std::vector<std::vector<uint8_t>> RecordsBetween(const uint8_t* from, const uint8_t* to) {
    std::vector<std::vector<uint8_t>> records;
    MapRange(db_, from, to, false, [&](const uint8_t*, uint32_t address) {
      // The size is not known until the record is read, so the buffer starts at the largest size
      // and is then cut to the length in the record's first two bytes.
      std::vector<uint8_t> record(kMaxRecordSize);
      EXPECT_TRUE(ReadDataRecord(db_, record.data(), kMaxRecordSize, address));
      record.resize(GetU16(record.data()));
      records.push_back(record);
      return address;
    });
    return records;
  }

  std::string Manifest() const { return *folder_ / "company/manifest.txt"; }

  // Static because the program runs once for the suite, and pointers because they are filled in
  // SetUpTestSuite rather than at program start.
  static TempFolder* folder_;
  static ProgramRun* run_;
  Database db_;
};

TempFolder* SampleTest::folder_ = nullptr;
ProgramRun* SampleTest::run_ = nullptr;

TEST_F(SampleTest, TheCompanyPassesTheCheckerWithTheCountItReports) {
  // The manifest has a line named all beside the record names; its total must match both the
  // program's own first line and the checker's.
  const std::string total = ManifestLines(Manifest(), "count").at("all");
  EXPECT_EQ(run_->output.substr(0, run_->output.find('\n')),
            "Harbour Joinery Pty Ltd (1x) in " + (*folder_ / "company") + ": " + total + " records");
  const ProgramRun check = RunProgram(TestProgram("dbcheck"), {*folder_ / "company"}, folder_->path());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The 4 is the length of "ok: "; whatever the checker prints after the total is not compared.
  EXPECT_EQ(check.output.substr(0, 4 + total.size()), "ok: " + total);
}

TEST_F(SampleTest, EveryRecordHasItsDeclaredSizeAndCount) {
  const auto counts = ManifestLines(Manifest(), "count");
  for (const RecordDef& def : RecordDefinitions()) {
    if (def.name == "CompanyData") continue;  // its entity is blank
    const auto records = RecordsOf(def.keyType.c_str());
    const auto count = counts.find(def.name);  // the manifest names only the types written
    // Both sides are compared as text. A type that the manifest leaves out must have no records at
    // all, so a record written without being counted fails here.
    EXPECT_EQ(std::to_string(records.size()), count == counts.end() ? "0" : count->second) << def.name;
    for (const auto& record : records) EXPECT_EQ(record.size(), def.size) << def.name;
  }
}

TEST_F(SampleTest, TheCompanyRecordAndItsNameAreWhereTheReportsLook) {
  uint8_t key[kKeySize + 1];
  // The company record is filed under a blank entity, with its code HJ01 as the key text instead.
  // The entity must be blank before MakeKey builds the key.
  std::memcpy(db_.entity, "    ", 4);
  MakeKey(db_, key, "01", "HJ01");
  const uint32_t address = FirstEqual(db_, key);
  ASSERT_NE(address, 0u);
  std::vector<uint8_t> company(kMaxRecordSize);
  ASSERT_TRUE(ReadDataRecord(db_, company.data(), kMaxRecordSize, address));
  // The first two bytes of a stored record hold its size, here the 956 of the CompanyData
  // definition.
  EXPECT_EQ(GetU16(company.data()), 956);
  // The key from offset 4 reads as 4 blanks of entity, key type 01 and the start of the key text.
  EXPECT_EQ(TextAt(&company[4], 10), "    01HJ01");
  EXPECT_EQ(TextAt(&company[76], 12), "HARBOUR     ");
  EXPECT_EQ(TextAt(&company[112], 2), "  ");
  // The name record belongs to the company itself, so the entity goes back before the second key
  // is made.
  std::memcpy(db_.entity, "HJ01", 4);
  MakeKey(db_, key, "02", "HARBOUR");
  std::vector<uint8_t> name(kMaxRecordSize);
  ASSERT_TRUE(ReadDataRecord(db_, name.data(), kMaxRecordSize, FirstEqual(db_, key)));
  EXPECT_EQ(TextAt(&name[60], 30), "Harbour Joinery Pty Ltd       ");
}

TEST_F(SampleTest, LedgerEntriesAddUpToTheManifestBalances) {
  std::map<std::string, int64_t> sums;
  for (const auto& entry : RecordsOf("04")) {
    std::string ledger = TextAt(&entry[10], 12), account = TextAt(&entry[22], 12);
    // An all-blank text comes out empty: find_last_not_of then answers npos, and npos + 1 wraps to
    // 0.
    ledger.erase(ledger.find_last_not_of(' ') + 1);
    account.erase(account.find_last_not_of(' ') + 1);
    // Periods are six digits, year then month, so comparing them as text also orders them in time.
    EXPECT_LE(TextAt(&entry[46], 6), "202103");
    // Each amount is rounded to whole cents before it is added, so the sums are exact and can be
    // compared for equality.
    sums[ledger + " " + account] += std::llround(RealAt(&entry[84]) * 100);
  }
  const auto balances = ManifestLines(Manifest(), "balance");
  // Equal sizes together with the lookup of each account below prove that both sides name the same
  // accounts. A name missing from the manifest makes at() throw.
  ASSERT_EQ(sums.size(), balances.size());
  int64_t total = 0;
  for (const auto& [account, cents] : sums) {
    EXPECT_EQ(std::llround(std::stod(balances.at(account)) * 100), cents) << account;
    total += cents;
  }
  EXPECT_EQ(total, 0);  // every posting balances
}

// A ledger scan ends at the period and 8 blanks: it finds every entry of an account's
// period, the last period too, in the order they were posted.
TEST_F(SampleTest, AScanToThePeriodFindsItsLedgerEntriesInPostingOrder) {
  // The period fills bytes 46 to 51 and the key text ends at 59, so these 8 blanks are the tail of
  // the key. Anything else there would put the entry outside a scan that ends at the padded
  // period.
  for (const auto& entry : RecordsOf("04")) EXPECT_EQ(TextAt(&entry[52], 8), "        ") << TextAt(&entry[10], 48);
  uint8_t key[kKeySize + 1];
  // The text gives ledger, account and period in their fixed columns, so the blanks inside it
  // count.
  MakeKey(db_, key, "04", "PAYROLL     ABROWN                  202103");
  std::vector<int32_t> entered;
  // Start and end are the same key, so this finds only entries whose keys are equal, and their
  // order is the one the index keeps among duplicates. The day numbers are 7 apart, one for each
  // weekly pay.
  for (const auto& entry : RecordsBetween(key, key)) entered.push_back(static_cast<int32_t>(GetU32(&entry[100])));
  EXPECT_EQ(entered, (std::vector<int32_t>{44259, 44266, 44273, 44280}));  // the March 2021 pay days
}

TEST_F(SampleTest, DebtorBalancesAndStockMatchTheManifest) {
  const auto balances = ManifestLines(Manifest(), "balance");
  const auto debtors = RecordsOf("09");
  // At 1x there are 12 ordinary debtors and the 4 counter accounts.
  EXPECT_EQ(debtors.size(), 16u);
  for (const auto& debtor : debtors) {
    std::string key = TextAt(&debtor[10], 12);
    key.erase(key.find_last_not_of(' ') + 1);
    // The counter accounts have no postings, so no balance in the manifest.
    const auto balance = balances.find("DEBTORS " + key);
    const std::string expected = balance == balances.end() ? "0" : balance->second;
    // Both sides are turned into whole cents, so neither the stored double nor the decimal text
    // has to match to the last bit.
    EXPECT_EQ(std::llround(RealAt(&debtor[76]) * 100), std::llround(std::stod(expected) * 100)) << key;
  }
  const auto stock = ManifestLines(Manifest(), "stock");
  for (const auto& product : RecordsOf("11")) {
    std::string code = TextAt(&product[10], 16);
    code.erase(code.find_last_not_of(' ') + 1);
    // Every product needs a stock line, even one with nothing on hand, because at() throws on a
    // missing code.
    EXPECT_EQ(std::to_string(std::llround(RealAt(&product[136]))), stock.at(code)) << code;
  }
}

TEST_F(SampleTest, UsersCarryTheirAuthorityAndNoPassword) {
  // Authority is stored as one digit character, so MANAGER must have '9' at offset 74, not the
  // number 9.
  const std::map<std::string, int32_t> authority = {{"MANAGER", 9}, {"CLERK", 5}, {"VIEWER", 2}, {"CHECKER", 5}};
  const auto users = RecordsOf("08");
  ASSERT_EQ(users.size(), 4u);
  for (const auto& user : users) {
    std::string code = TextAt(&user[10], 12);
    code.erase(code.find_last_not_of(' ') + 1);
    EXPECT_EQ(user[74], '0' + authority.at(code)) << code;
    EXPECT_EQ(TextAt(&user[60], 6), "202103");
  }
  for (const auto& parameters : RecordsOf("FB")) {
    // The word at 640 is set to 1 for CHECKER and 0 for the other users; comparing 7 characters is
    // enough to tell the codes apart.
    EXPECT_EQ(GetU32(&parameters[640]), TextAt(&parameters[10], 7) == "CHECKER" ? 1u : 0u);
  }
  const std::string data = ReadText(*folder_ / "company/data.acc");
  // The search is case-sensitive, so user codes stored in capitals, such as MANAGER, do not count
  // as hits for these lower-case words.
  for (const char* password : {"manager", "clerk", "viewer", "checker"}) {
    EXPECT_EQ(data.find(password), std::string::npos) << password;
  }
}

// The manager's report selections stand where the reports read them, blank-padded; the
// clerk's stay blank, open over the whole company.
TEST_F(SampleTest, TheManagersReportSelectionsAreWhereTheReportsReadThem) {
  // Both maps are keyed by the full 12-character code, which is why the lookups below spell out
  // the trailing blanks.
  std::map<std::string, std::vector<uint8_t>> users, parameters;
  for (auto& user : RecordsOf("08")) users[TextAt(&user[10], 12)] = user;
  for (auto& record : RecordsOf("FB")) parameters[TextAt(&record[10], 12)] = record;
  const struct {
    bool inParameters;
    uint32_t offset;
    const char* text;
  } rows[] = {
      {false, 212, "20210314"},         {false, 236, "01"},           {false, 246, "            "},
      {false, 258, "PO1001      "},     {false, 270, "TIMBERCO    "}, {false, 294, "            "},
      {true, 172, "T9              "},  {true, 188, "T9zzzzzzzzzzzzzz"},
      {true, 252, "C900        "},      {true, 264, "C999        "}, {true, 552, "CASH AT BANK"},
      {true, 596, "Y"},                 {true, 597, "1"},             {true, 600, "N"},
      {true, 603, "Y"},                 {true, 740, "E900        "}, {true, 752, "E999        "},
      {true, 788, "9000        "},      {true, 800, "9099        "},
  };
  // The length of the expected text sets how many bytes are compared, so the blanks written in a
  // row are checked as padding. The clerk's record must be blank over the same width.
  for (const auto& row : rows) {
    auto& records = row.inParameters ? parameters : users;
    const size_t width = std::strlen(row.text);
    // A missing user gives an empty vector from operator[], and at() then throws rather than
    // reading outside it.
    EXPECT_EQ(TextAt(&records["MANAGER     "].at(row.offset), width), row.text) << row.offset;
    EXPECT_EQ(TextAt(&records["CLERK       "].at(row.offset), width), std::string(width, ' ')) << row.offset;
  }
  EXPECT_EQ(RealAt(&parameters["MANAGER     "].at(624)), 5.0);
  EXPECT_EQ(RealAt(&parameters["MANAGER     "].at(632)), 10.0);
  // An unset number is zero, not blank, because a new record starts as zeros and only its key and
  // text fields are blanked.
  EXPECT_EQ(RealAt(&parameters["CLERK       "].at(632)), 0.0);
}

// The records the client's documents open on: the counter accounts with their delivery
// codes and one order each, the first with three lines, and the name record SMIJOH.
TEST_F(SampleTest, TheCounterAccountsCarryTheirDeliveryCodesAndOrders) {
  std::map<std::string, std::string> delivery;
  // The first 4 characters are enough for the counter accounts, C101 to C104; the delivery code is
  // read from offset 392.
  for (const auto& debtor : RecordsOf("09")) delivery[TextAt(&debtor[10], 4)] = TextAt(&debtor[392], 6);
  EXPECT_EQ(delivery["C101"], "EMAIL ");
  EXPECT_EQ(delivery["C102"], "FAX   ");
  EXPECT_EQ(delivery["C103"], "POST  ");
  EXPECT_EQ(delivery["C104"], "      ");
  std::vector<std::string> heads;
  for (const auto& head : RecordsOf("12")) heads.push_back(TextAt(&head[10], 4) + " " + TextAt(&head[22], 6));
  // The whole list is compared, so an extra order, a missing one or one out of key order fails.
  EXPECT_EQ(heads, (std::vector<std::string>{"C101 SO2001", "C102 SO2002", "C103 SO2003", "C104 SO2004"}));
  int lines = 0;
  // Adds 1 for each order line whose order number, at offset 22 as in the order head, is SO2001.
  for (const auto& line : RecordsOf("13")) lines += TextAt(&line[22], 6) == "SO2001";
  EXPECT_EQ(lines, 3);
  bool smith = false;
  for (const auto& name : RecordsOf("02")) smith = smith || TextAt(&name[10], 12) == "SMIJOH      ";
  EXPECT_TRUE(smith);
}

TEST_F(SampleTest, TheClientFilesAndTheServersTablesAreWritten) {
  const std::string company = *folder_ / "company";
  // The newlines on both sides make sure the include stands as a line of its own, not as part of
  // another.
  EXPECT_NE(ReadText(company + "/files/tarvo.qfm").find("\ninclude forms\\records\n"), std::string::npos);
  std::string error;
  // The form is built again from the definitions in this program, so the file must agree with them
  // byte for byte.
  EXPECT_EQ(ReadText(company + "/files/forms/records.qfm"), RecordsForm(RecordDefinitions(), error));
  EXPECT_EQ(ReadText(company + "/files/reports.txt").substr(0, 16), "Reports_Debtors\n");
  const std::string dictionary = ReadText(company + "/client/Dictionary.txt");
  // Ten letters and a carriage return with newline make 12 bytes; unlike reports.txt, this file
  // has Windows line ends.
  EXPECT_EQ(dictionary.substr(0, 12), "Architrave\r\n");
  EXPECT_FALSE(ReadText(company + "/client/Documents/OrderSummary.zov").empty());
  for (const char* table : {"actions.txt", "writeauthority.txt", "fieldrequests.txt"})
    EXPECT_FALSE(ReadText(company + "/" + table).empty()) << table;
}

TEST(ClientFilesTest, TheRecordsFormKeepsEveryOffsetAndNumber) {
  std::string error;
  // Leaves gaps on purpose. Name has byte 60 free before Label and bytes 68 and 69 after Count;
  // Entry has 60 to 71 free before Amount and 84 to 89 after Day. Each gap must come back as a
  // filler named by its offset.
  const auto records = ParseRecordDefinitions(
      "record 2 Name 70 namesearch\nkey NameKey 12\nfield Label 61 text 3\nfield Count 64 int 4\n"
      "record 4 Entry 90\nkey Ledger 12\nkey Line 6\nfield Amount 72 real 8\nfield Day 80 day 4\n",
      error);
  ASSERT_EQ(records.size(), 2u) << error;
  const std::string form = RecordsForm(records, error);
  // A record's place in the form gives its number, so types 1 and 3, which have no definition,
  // each need a reserve line. The comparison starts at the first of these and skips whatever
  // stands above it.
  EXPECT_EQ(form.substr(form.find("reserve")),
            "reserve\n"
            "Name namesearch\n{\n NameKey 12\n Filler60 1\n Label 3\n Count ref 10\n Filler68 2\n}\n\n"
            "reserve\n"
            "Entry\n{\n Key\n {\n  Ledger 12\n  Line 6\n }\n Filler60 12\n Amount num 12 2\n Day ref date\n"
            " Filler84 6\n}\n\n");
  // A type known by number, name and size alone has the whole key area as its key.
  const auto bare = ParseRecordDefinitions("record 3 Record_3 120\n", error);
  const std::string bareForm = RecordsForm(bare, error);
  // Type 3 needs two reserve lines in front of it, and its body of 120 - 60 = 60 bytes is one
  // filler.
  EXPECT_EQ(bareForm.substr(bareForm.find("reserve")), "reserve\nreserve\nRecord_3\n{\n Key 50\n Filler60 60\n}\n\n");
  // The parser accepts an int at offset 61; it is RecordsForm that refuses it, with an empty
  // answer and the reason in error.
  const auto odd = ParseRecordDefinitions("record 2 Name 70\nkey NameKey 12\nfield Count 61 int 4\n", error);
  EXPECT_EQ(RecordsForm(odd, error), "");
  EXPECT_EQ(error, "Name field Count is a number at the odd offset 61");
}

TEST(MakeSampleTest, RefusesAFolderThatHoldsADatabase) {
  TempFolder folder;
  // The folder is already there, which makesample accepts; only an existing database stops the
  // second run.
  ASSERT_EQ(RunProgram(SuiteProgram("makesample"), {folder.path()}, folder.path()).exitCode, 0);
  const std::string before = ReadText(folder / "data.acc");
  const ProgramRun again = RunProgram(SuiteProgram("makesample"), {folder.path()}, folder.path());
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.output.find("cannot make a new database in " + folder.path()), std::string::npos) << again.output;
  // The refused run must leave the first database as it was, byte for byte.
  EXPECT_EQ(ReadText(folder / "data.acc"), before);
  // An unknown size is a usage fault with exit code 2, found while the arguments are read and so
  // before the folder is touched.
  EXPECT_EQ(RunProgram(SuiteProgram("makesample"), {"--size", "3x", folder.path()}, folder.path()).exitCode, 2);
}

TEST(MakeSampleTest, TheSizeOptionScalesTheBusiness) {
  TempFolder folder;
  const ProgramRun run = RunProgram(SuiteProgram("makesample"), {"--size", "10x", folder / "big"}, folder.path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto counts = ManifestLines(folder / "big/manifest.txt", "count");
  // The 12 ordinary debtors of 1x become 120, and the 4 counter accounts are added unscaled.
  EXPECT_EQ(counts.at("Debtor"), "124");  // the four counter accounts stay four
  EXPECT_EQ(counts.at("Invoice_Total"), "400");
  EXPECT_EQ(counts.at("CompanyData"), "1");
  EXPECT_EQ(RunProgram(TestProgram("dbcheck"), {folder / "big"}, folder.path()).exitCode, 0);
}

// The database's type tables: every number from 1 to 631 but five, each at the size and
// under the name the tables give, Record_N of 120 bytes where they give none.
TEST(RecordDefinitionsTest, TheTypesAreTheDatabasesTables) {
  // The pointers stay good because RecordDefinitions answers one static list that lives as long as
  // the program.
  std::map<int32_t, const RecordDef*> byType;
  for (const RecordDef& def : RecordDefinitions()) byType[def.type] = &def;
  EXPECT_EQ(RecordDefinitions().size(), 626u);
  // The list and the map having the same size proves that no type number is used twice; 631
  // numbers less the five missing ones make 626.
  EXPECT_EQ(byType.size(), 626u);
  EXPECT_EQ(byType.begin()->first, 1);
  EXPECT_EQ(byType.rbegin()->first, 631);
  for (int32_t missing : {247, 249, 351, 466, 549}) EXPECT_EQ(byType.count(missing), 0u) << missing;
  // The rows also pin the change of key types from digits to letters: 100 is AA, 125 AZ and 126
  // BA. For 631, 531 = 20 * 26 + 11 gives U and L.
  const struct {
    int32_t type;
    const char* keyType;
    const char* name;
    uint32_t size;
  } rows[] = {
      {1, "01", "CompanyData", 956},         {2, "02", "NameAddress", 482},
      {3, "03", "Drawing", 482},             {5, "05", "Record_5", 120},
      {12, "12", "Order_Head", 936},         {94, "94", "Dictionary", 4096},
      {100, "AA", "Record_100", 120},        {123, "AX", "Report_Name", 76},
      {125, "AZ", "Record_125", 120},        {126, "BA", "Record_126", 120},
      {163, "CL", "MeatTransfer_Line", 200}, {167, "CP", "SheetMetalInvoice_Total", 698},
      {204, "EA", "Numeric2", 62},           {231, "FB", "UserParameters", 1648},
      {259, "GD", "SMTP_Settings", 254},     {275, "GT", "Feature", 124},
      {631, "UL", "Record_631", 120},
  };
  for (const auto& row : rows) {
    // Checked first because operator[] would put a null pointer in the map for a missing type.
    ASSERT_EQ(byType.count(row.type), 1u) << row.type;
    const RecordDef& def = *byType[row.type];
    EXPECT_EQ(def.name, row.name) << row.type;
    EXPECT_EQ(def.size, row.size) << row.type;
    EXPECT_EQ(def.keyType, row.keyType) << row.type;
  }
}

TEST(RecordDefinitionsTest, FaultsNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"record 9 Debtor 410\nfield A 60 text 10\nfield B 64 int 4\n", "line 3: Debtor fields A and B overlap"},
      {"record 9 Debtor 100\nfield A 96 real 8\n", "line 2: field A outside the record body"},
      {"record 9 Debtor 100\nkey A 30\nkey B 21\n", "line 3: key fields longer than 50 characters"},
      {"record 9 Debtor 59\n", "line 1: record size out of range"},
      {"field A 60 text 2\n", "line 1: field before the first record"},
      {"record 9 Debtor 100\nfield A 60 int 8\n", "line 2: bad kind or width"},
      {"record 9 Debtor 100 hidden\n", "line 1: unknown record attribute hidden"},
      {"record 9 Debtor 100\nkey A 4\nfield A 60 text 4\nrecord 10 B 100\n", "line 4: Debtor has two fields named A"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_TRUE(ParseRecordDefinitions(text, error).empty()) << text;
    EXPECT_EQ(error, message);
  }
  std::string error;
  const auto parsed = ParseRecordDefinitions("record 231 UserParameters 1648\nkey UserCode 12\nfield Flag 640 int 4\n", error);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].keyType, "FB");
  // The first key field starts right after the entity and key type, at offset 10.
  EXPECT_EQ(parsed[0].keys[0].offset, 10u);
}

}  // namespace
