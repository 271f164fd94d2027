// The typed readers on a small company built through the file layer, run twice: directly on
// its files and through the real actionserver serving the same folder, signed on with a
// ticket. Both roads must leave the same buffers.
#include "reports/runtime/recordreaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actionserver/tests/serverfixture.h"
#include "common/dbfiles/database.h"
#include "common/tdp.h"
#include "platform/base/bytes.h"
#include "platform/processes/environment.h"
#include "platform/sockets/socket.h"
#include "reports/runtime/dbaccess.h"
#include "reports/runtime/globalframe.h"
#include "reports/runtime/indexfile.h"
#include "reports/runtime/recordaccess.h"
#include "reports/runtime/serversignon.h"

using namespace platform::bytes;

namespace {

// Blank-fills text to the 56 characters of a record's key area at offset 4, so that an expected
// key compares whole with Field(reader, 4, 56); longer text would be cut.
std::string Key(const std::string& text) {
  std::string key = text;
  key.resize(56, ' ');
  return key;
}

std::string Padded(const std::string& text, size_t width) {
  std::string padded = text;
  padded.resize(width, ' ');
  return padded;
}

// Appends a record of the size under the key with the texts at their offsets.
void Put(Database& db, const std::string& key, uint32_t size, const std::vector<std::pair<uint32_t, std::string>>& texts = {}) {
  // The record starts as zeros, so a field that no text sets stays NUL; the NULDESC product
  // depends on it. Each text is copied at its own length and must end within size.
  std::vector<uint8_t> record(size, 0);
  std::memcpy(record.data() + 4, Key(key).data(), 56);
  for (const auto& [offset, text] : texts) std::memcpy(record.data() + offset, text.data(), text.size());
  // The first four characters of the key become the entity before the append: HJ01 for HARBOUR,
  // HJAB for ACME, four blanks for the company record.
  std::memcpy(db.entity, record.data() + 4, 4);
  AppendRecord(db, record.data(), size);
}

// The company: its record and users, names (one under the name company AB), products (one
// with a NUL-filled description), three overtime types and five meat-transfer lines of one
// key, each marked at offset 60.
void MakeSmallCompany(const std::string& folder) {
  ASSERT_TRUE(CreateDatabase(folder, dbfiles::Variant::Acc));
  Database db;
  ASSERT_EQ(OpenDatabase(db, folder), "");
  Put(db, "    01HJ01", 956, {{76, "HARBOUR     "}, {112, "  "}});
  Put(db, "HJ0108MANAGER", 338, {{74, "9"}});
  Put(db, "HJ0108VIEWER", 338, {{74, "2"}});
  // SMITH and SMITH01 are both taken, so the search for a free key has to go on to SMITH02.
  // LONGNAMEKEYZ and the key with a leading blank exist so that they need a suffix too.
  Put(db, "HJ0102HARBOUR", 482, {{60, Padded("Harbour Joinery Pty Ltd", 30)}});
  Put(db, "HJ0102SMITH", 482, {{60, Padded("Smith Cabinets", 30)}});
  Put(db, "HJ0102SMITH01", 482, {{60, Padded("Smith Kitchens", 30)}});
  Put(db, "HJ0102LONGNAMEKEYZ", 482);
  Put(db, "HJ0102 BLANKSTART", 482);
  Put(db, "HJAB02ACME", 482, {{60, Padded("Acme Timber", 30)}});
  Put(db, "HJ0111TOAK14019", 738, {{60, Padded("Tasmanian oak 140x19 per metre", 40)}, {116, Padded("TIMBER", 12)}});
  Put(db, "HJ0111NULDESC", 738);
  for (const char* type : {"ORDINARY", "OVERTIME15", "OVERTIME20", "OVERTIME25"})
    Put(db, std::string("HJ0171") + type, 118, {{60, type}});
  for (char n = '1'; n <= '5'; ++n) Put(db, "HJ01CLMT000001", 200, {{60, std::string(1, n)}});
  CloseDatabase(db);
}

enum class Road { Direct, Server };

// The company, the server and the sign-on are made once and shared by both roads; SetUp gives each
// test its road and a fresh reader context. A test that changed the stored records would disturb
// the later ones.
class ReadersTest : public ::testing::TestWithParam<Road> {
 protected:
  // The order matters: the files and the password exist before the server starts, and the
  // environment holds user and ticket before the report signs on. The current folder changes
  // before RtOpenDb, which opens the database found there.
  static void SetUpTestSuite() {
    folder_ = new std::string(MakeTemporaryFolder());
    MakeSmallCompany(*folder_);
    ASSERT_TRUE(SetUserPassword(*folder_, "manager", "manager\n"));
    server_ = new ServerProcess(*folder_);
    // The report signs on with a ticket of a client signed on as its user.
    client_ = new Client(server_->port());
    ASSERT_TRUE(client_->SignOn("MANAGER", "manager"));
    // The ticket is 32 characters at offset 54 of the reply, bytes 54 to 85. client_ stays
    // connected until the suite ends, because the server refuses a ticket whose connection has
    // closed.
    const std::vector<uint8_t> reply = client_->Action("TK", "");
    platform::SetEnvironmentVariable("UserKey", "HJ0108MANAGER");
    platform::SetEnvironmentVariable("SignOnTicket", std::string(reinterpret_cast<const char*>(reply.data()) + 54, 32));
    TdpStartup();
    socket_ = platform::ConnectTcp("127.0.0.1", server_->port(), 10000);
    SetTdpClientSocket(socket_);
    SignOnRecordServer();
    previous_ = new std::filesystem::path(std::filesystem::current_path());
    std::filesystem::current_path(*folder_);
    RtOpenDb();
    BtreeInit();
  }
  // The current folder is left and the server ended before the folder is removed, as both use it
  // until then.
  static void TearDownTestSuite() {
    RtCloseDb();
    std::filesystem::current_path(*previous_);
    platform::CloseSocket(socket_);
    delete client_;
    delete server_;
    RemoveFolder(*folder_);
    delete folder_;
    delete previous_;
  }
  void SetUp() override {
    // 'Y' sends the readers to the server and 0 to the files; both stay open throughout, so this
    // byte alone picks the road.
    Globals().serverRecords = GetParam() == Road::Server ? 'Y' : 0;
    ReaderContext& context = ReaderState();
    std::memcpy(context.group, "HJ", 2);
    std::memcpy(context.company, "01", 2);
    // Blanks at offset 112 mean that names belong to the company itself, here 01; a name company
    // set there by one test is undone for the next.
    std::memset(context.companyData, ' ', sizeof context.companyData);
    context.productNesting = 0;
  }
  void TearDown() override { Globals().serverRecords = 0; }

  static std::string Field(Reader reader, int32_t offset, int32_t width) {
    return std::string(reinterpret_cast<const char*>(ReaderBuffer(reader)) + offset, static_cast<size_t>(width));
  }

  static std::string* folder_;
  static ServerProcess* server_;
  static Client* client_;
  static platform::Socket socket_;
  static std::filesystem::path* previous_;
};

std::string* ReadersTest::folder_ = nullptr;
ServerProcess* ReadersTest::server_ = nullptr;
Client* ReadersTest::client_ = nullptr;
platform::Socket ReadersTest::socket_ = platform::kInvalidSocket;
std::filesystem::path* ReadersTest::previous_ = nullptr;

TEST_P(ReadersTest, AProductReadsAsStoredOrAsThePlaceholderHoldingItsKey) {
  struct Case {
    const char* code;
    std::string description;
    std::string group;
    bool found;
  } cases[] = {
      {"TOAK14019", Padded("Tasmanian oak 140x19 per metre", 40), Padded("TIMBER", 12), true},
      {"NOSUCH", Padded(" * * Unknown Product * *", 40), std::string(12, ' '), false},
      {"NULDESC", std::string(40, ' '), std::string(12, ' '), true},  // NUL-filled fields read as blanks
  };
  for (const Case& c : cases) {
    ReadProduct(c.code);
    EXPECT_EQ(Field(Reader::Product, 4, 56), Key(std::string("HJ0111") + c.code)) << c.code;
    EXPECT_EQ(Field(Reader::Product, 60, 40), c.description) << c.code;
    EXPECT_EQ(Field(Reader::Product, 116, 12), c.group) << c.code;
    EXPECT_EQ(LastAddresses().product != 0, c.found) << c.code;
  }
  // The loop left NULDESC in the buffer, so the absent product is read again. Its placeholder is
  // not blank throughout: 338 to 377 hold blanks, 100 to 107 zero bytes.
  ReadProduct("NOSUCH");
  EXPECT_EQ(Field(Reader::Product, 338, 40), std::string(40, ' '));
  EXPECT_EQ(Field(Reader::Product, 100, 8), std::string(8, '\0'));
}

TEST_P(ReadersTest, ANameAndAddressKeysWithTheNameCompanyAndShowsWhatIsMissing) {
  struct Case {
    const char* nameCompany;
    const char* key;
    std::string keyArea;
    std::string name;
  } cases[] = {
      {"  ", "HARBOUR", Key("HJ0102HARBOUR"), Padded("Harbour Joinery Pty Ltd", 30)},
      {"  ", "NOBODY", Key("HJ0102NOBODY"), Padded("* * Unknown name key * *", 30)},
      {"  ", "", Key("HJ0102"), std::string(30, ' ')},
      {"AB", "ACME", Key("HJAB02ACME"), Padded("Acme Timber", 30)},
      {"AB", "HARBOUR", Key("HJAB02HARBOUR"), Padded("* * Unknown name key * *", 30)},
      {"\0\0", "HARBOUR", Key("HJ0102HARBOUR"), Padded("Harbour Joinery Pty Ltd", 30)},  // not loaded
  };
  for (const Case& c : cases) {
    // The name company replaces the company's two characters in the key: with AB, HARBOUR is
    // looked up as HJAB02HARBOUR and is unknown. Two blanks or two NULs leave 01. memcpy is needed
    // because a string copy would stop at the NULs.
    std::memcpy(ReaderState().companyData + 112, c.nameCompany, 2);
    ReadNameAddress(c.key);
    EXPECT_EQ(Field(Reader::NameAddress, 4, 56), c.keyArea) << c.key;
    EXPECT_EQ(Field(Reader::NameAddress, 60, 30), c.name) << c.key;
  }
  // An absent blank key: blanks everywhere but the key.
  std::memcpy(ReaderState().companyData + 112, "  ", 2);
  ReadNameAddress("");
  EXPECT_EQ(Field(Reader::NameAddress, 0, 4) + Field(Reader::NameAddress, 60, 422), std::string(426, ' '));
}

TEST_P(ReadersTest, AbsentRecordsLeaveTheirReadersDefaults) {
  ReadDebtor("NOBODY");
  std::string debtor = Field(Reader::Debtor, 0, 410);
  // Each listed field must hold zero bytes; it is then overwritten with blanks in the copy, so
  // that the comparison below proves the rest of the 410 bytes: 4 blanks, the 56 of the key, and
  // 350 blanks.
  for (const auto& [offset, width] : {std::pair{60, 4}, {72, 4}, {278, 4}, {76, 8}, {166, 8}, {186, 8}, {238, 8}}) {
    EXPECT_EQ(debtor.substr(offset, width), std::string(width, '\0')) << offset;
    debtor.replace(offset, width, std::string(width, ' '));
  }
  EXPECT_EQ(debtor, "    " + Key("HJ0109NOBODY") + std::string(350, ' '));

  ReadGroupMaster("NONE");
  EXPECT_EQ(GetU32(ReaderBuffer(Reader::GroupMaster) + 192), 1u);
  ReadInvoiceLine("I0000001", "000001");
  EXPECT_EQ(Field(Reader::InvoiceLine, 162, 2) + Field(Reader::InvoiceLine, 226, 40), std::string(42, ' '));
  EXPECT_EQ(Field(Reader::InvoiceLine, 4, 56), Key("HJ0115I0000001000001"));
  EXPECT_EQ(LastAddresses().line, 0u);
}

// OVERTIME has eight characters and matches OVERTIME15, 20 and 25, of which the last in key order
// is read; the ten characters of OVERTIME20 find just that record.
TEST_P(ReadersTest, ATimeTypeOfEightCharactersReadsTheLastOfItsFamily) {
  struct Case {
    const char* key;
    std::string marked;  // offset 60, or zeros for none
  } cases[] = {{"OVERTIME", "OVERTIME25"}, {"OVERTIME20", "OVERTIME20"}, {"NOSUCHTYPE", std::string(10, '\0')}};
  for (const Case& c : cases) {
    ReadTimeType(c.key);
    EXPECT_EQ(Field(Reader::TimeType, 60, 10), c.marked) << c.key;
  }
}

// Occurrence 3 reads the third of the five lines, 9 runs past the end and stays on the fifth, and
// 0 reads none.
TEST_P(ReadersTest, AMeatTransferLineIsTheOccurrenceCountedInKeyOrder) {
  struct Case {
    const char* occurrence;
    char marked;
  } cases[] = {{"000003", '3'}, {"000009", '5'}, {"000000", '\0'}};
  for (const Case& c : cases) {
    ReadMeatTransferLine("MT000001", c.occurrence);
    EXPECT_EQ(ReaderBuffer(Reader::MeatTransferLine)[60], c.marked) << c.occurrence;
  }
  ReadMeatTransferLine("MT000001", "000000");
  // The zeros reach over the key area too, unlike the absent debtor or invoice line, whose key
  // remains.
  EXPECT_EQ(Field(Reader::MeatTransferLine, 0, 200), std::string(200, '\0'));
}

TEST_P(ReadersTest, AFreeNameKeyTakesTheFirstSuffixNotInUse) {
  struct Case {
    const char* key;
    const char* found;
  } cases[] = {{"SMITH", "SMITH02"},
               {"JONES", "JONES"},
               {"HARBOUR", "HARBOUR01"},
               {"LONGNAMEKEYZ", "LONGNAMEKE01"},   // no blank among the first 11: at 11-12
               {" BLANKSTART", " BLANKSTAR01"}};  // a leading blank: at 11-12 too
  for (const Case& c : cases) {
    // Room for 12 characters and a NUL: strncpy copies at most 12, so the last byte stays 0.
    // FreeNameKey changes the key in place.
    char key[13] = {};
    std::strncpy(key, c.key, 12);
    FreeNameKey(key);
    EXPECT_STREQ(key, c.found) << c.key;
  }
  // A record stops the search at the key that holds it already; another goes on.
  struct Record {
    const char* name;
    const char* found;
  } records[] = {{"Smith Cabinets", "SMITH       "}, {"Smith Joinery", "SMITH02     "}};
  for (const Record& r : records) {
    std::vector<uint8_t> record(482, 0);
    std::memcpy(record.data() + 4, Key("HJ0102SMITH").data(), 56);
    // The name is followed by zeros here and by blanks in the stored record, and must still count
    // as the same name. Smith Joinery finds SMITH and SMITH01 held by others and gets SMITH02.
    std::memcpy(record.data() + 60, r.name, std::strlen(r.name));
    FreeNameKeyFor(record.data());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record.data()) + 10, 12), r.found) << r.name;
  }
}

TEST_P(ReadersTest, ReadByKeyAnswersWhetherTheKeyWasThere) {
  std::vector<uint8_t> buffer(338, 0xEE);
  // 13 bytes are the twelve of the key and its NUL; 0xEE follows, so the key must be taken as
  // ending at the NUL. For the absent key the area comes back filled with blanks.
  std::memcpy(buffer.data() + 4, "HJ0108VIEWER", 13);
  EXPECT_EQ(ReadByKey(buffer.data(), 338), 1);
  EXPECT_EQ(buffer[74], '2');
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  std::memcpy(buffer.data() + 4, "HJ0108NOBODY", 13);
  EXPECT_EQ(ReadByKey(buffer.data(), 338), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()) + 4, 56), Key("HJ0108NOBODY"));
  EXPECT_TRUE(std::all_of(buffer.begin() + 60, buffer.end(), [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(BothRoads, ReadersTest, ::testing::Values(Road::Direct, Road::Server),
                         [](const ::testing::TestParamInfo<Road>& info) {
                           return info.param == Road::Direct ? "Direct" : "Server";
                         });

// googletest runs suites whose name ends in DeathTest before the others, so no database is open
// yet. The statement runs in a child process, so productNesting stays unchanged here. The message
// shows the key without its trailing blanks.
TEST(ReadersDeathTest, AProductReadWhileNestedEndsTheReport) {
  EXPECT_EXIT(
      {
        ReaderState().productNesting = 2;
        ReadProduct("TOAK14019       ");
      },
      ::testing::ExitedWithCode(1), "ReadProduct Get/Put Nested TOAK14019, 2");
}

}  // namespace
