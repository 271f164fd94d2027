// The desktop client's requests against the real actionserver on the sample company: both
// action layouts and the client's sign-on, the company's write table and the record read
// before a sign-on, field completions, run numbers, notes, transfers into work/scans, and
// the client's search.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actionserver/tests/serverfixture.h"

namespace {

// Kinds of record request. WriteClaimingNine puts its kind at byte 11 of the message itself;
// elsewhere the kind is the first argument of KeyRequest or RecordRequest.
constexpr uint8_t kNew = 1, kWrite = 2, kRead = 3, kFind = 8;

// Offsets count from the start of the whole message, length word included. A reply too short for
// the range gives a text naming its size, so a refused or empty reply shows up as a failed
// comparison instead of a read past the end.
std::string Text(const std::vector<uint8_t>& bytes, size_t at, size_t length) {
  if (bytes.size() < at + length) return "(reply of " + std::to_string(bytes.size()) + " bytes)";
  return std::string(reinterpret_cast<const char*>(bytes.data()) + at, length);
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The length word counts itself: a 60-byte body goes out with 64 in front. Every offset into a
// body is therefore 4 lower than the same byte's offset in the message.
std::vector<uint8_t> Message(const std::string& body) {
  std::vector<uint8_t> message = Le32(static_cast<uint32_t>(body.size() + 4));
  message.insert(message.end(), body.begin(), body.end());
  return message;
}

// The client's action text: name at 5, the target state's code at 15, the user name at 41
// (20 characters) and the password after it.
std::string ClientAction(const std::string& name, const std::string& target, const std::string& user = "",
                         const std::string& password = "") {
  // The target lands at 15 only for a two-letter name: 5 characters of prefix, 2 of name and 8
  // spaces. A longer name would push it to the right.
  std::string text = "01WS " + name + "        " + target;
  text.resize(41, ' ');
  std::string paddedUser = user;
  // The resize cuts a longer name as well as padding a short one, which keeps the password at 61.
  // The password has no padding, so the message length marks its end.
  paddedUser.resize(20, ' ');
  return text + paddedUser + password;
}

class ClientRequestsTest : public SampleServerTest {
 protected:
  // The reply carries the record's address at byte 18. Zero means no record was given, which is
  // also what a caller who has not signed on gets for a debtor.
  static uint32_t Find(Client& client, const std::string& key) { return ReadLe32(client.KeyRequest(kFind, key, 0, 4), 18); }

  // The record at the address as a write sends it (its size, a zero checksum).
  static std::vector<uint8_t> Record(Client& client, uint32_t address) {
    // The reply must have at least the 26 bytes before the record, or the range below is invalid.
    // In the result the key begins at offset 4, so the offsets the tests change are record
    // offsets, not reply offsets.
    const std::vector<uint8_t> read = client.RecordRequest(kRead, {0, 0, 0, 0}, address, 8192);
    return std::vector<uint8_t>(read.begin() + 26, read.end());
  }

  // A write whose header claims authority 9 in bytes 14-17, as a forged client would.
  static uint32_t WriteClaimingNine(Client& client, const std::vector<uint8_t>& record, uint32_t address) {
    // The first four bytes are a placeholder for the length, filled in once the record has been
    // added. The 18 bytes here are followed by the address at 18, the word 4 at 22 and the record
    // from 26.
    std::vector<uint8_t> request = {0, 0, 0, 0, '0', '2', 'W', 'S', 0, '0', '0', kWrite, 0, 0, 9, 0, 0, 0};
    for (uint32_t word : {address, 4u}) {
      const std::vector<uint8_t> bytes = Le32(word);
      request.insert(request.end(), bytes.begin(), bytes.end());
    }
    request.insert(request.end(), record.begin(), record.end());
    const std::vector<uint8_t> total = Le32(static_cast<uint32_t>(request.size()));
    std::copy(total.begin(), total.end(), request.begin());
    // Nonzero when the write was applied, zero when it was refused.
    return ReadLe32(client.Transact(request), 18);
  }
};

// User names match in either case, while a wrong password and an empty user are both refused. Each
// case opens its own connection, so no sign-on carries over to the next.
TEST_F(ClientRequestsTest, TheClientSignsOnWithItsOwnLayout) {
  struct Case {
    std::string user, password;
    bool accepted;
  } cases[] = {{"CLERK", "clerk", true}, {"clerk", "clerk", true}, {"CLERK", "wrong", false}, {"", "", false}};
  for (const Case& c : cases) {
    Client client(server_->port());
    const std::vector<uint8_t> reply = client.Transact(Message(ClientAction("SO", " 2", c.user, c.password)));
    // The reply's length word must count the whole reply, itself included, just as in a request.
    ASSERT_EQ(ReadLe32(reply, 0), reply.size());
    EXPECT_EQ(Text(reply, 4, 4), c.accepted ? "ACK " : "NAK ") << c.user << " " << c.password;
    if (c.accepted) {
      EXPECT_EQ(Text(reply, 16, 3), "002") << "kind '0' and the target state 2";
      EXPECT_EQ(reply[55], 'E');
      EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + 56), "Signed on as CLERK");
    } else {
      EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + 56), "Sign-on refused");
    }
  }
  // "wrong" is the password of the refused case, so this looks at what a failed sign-on leaves in
  // the log.
  EXPECT_EQ(server_->Log().find("wrong"), std::string::npos) << "passwords never reach the log";
}

TEST_F(ClientRequestsTest, AnActionAnswersEachCallerInItsOwnLayout) {
  Client stranger(server_->port());
  // Without a sign-on the answer is a refusal even for an action that exists, and it still comes
  // in the client's layout with the message at 56.
  const std::vector<uint8_t> refused = stranger.Transact(Message(ClientAction("SV", " 5")));
  EXPECT_EQ(Text(refused, 4, 4), "NAK ");
  EXPECT_STREQ(reinterpret_cast<const char*>(refused.data() + 56), "Sign on first");

  auto clerk = SignedOn("CLERK");
  // Asked as a script asks (ten '0' after the name): second letter at 53, message from 54.
  const std::vector<uint8_t> script = clerk->Action("SV", "SO000001");
  EXPECT_EQ(Text(script, 4, 4), "DAK ");
  EXPECT_EQ(script[16], 'R');
  EXPECT_EQ(script[53], 'r');
  EXPECT_STREQ(reinterpret_cast<const char*>(script.data() + 54), "Order saved");
  // Asked as the client asks: second letter at 55, message from 56, and the target state
  // the form wrote, as two digits or two letters.
  struct Case {
    const char* written;
    const char* target;
  } targets[] = {{" 5", "05"}, {"12", "12"}, {"AB", "AB"}, {"5 ", "05"}, {"x!", "00"}};
  // A blank on either side of a single digit is dropped and a zero put in front, so " 5" and "5 "
  // both come back as "05". Two letters come back unchanged, and "x!" gives "00".
  for (const Case& c : targets) {
    const std::vector<uint8_t> reply = clerk->Transact(Message(ClientAction("SV", c.written)));
    EXPECT_EQ(Text(reply, 4, 4), "DAK ");
    EXPECT_EQ(Text(reply, 17, 2), c.target) << c.written;
    EXPECT_EQ(reply[55], 'r');
    EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + 56), "Order saved");
  }
  // This caller is signed on, so the refusal is about the name, which the message repeats.
  const std::vector<uint8_t> unknown = clerk->Transact(Message(ClientAction("ZZ", " 5")));
  EXPECT_EQ(Text(unknown, 4, 4), "NAK ");
  EXPECT_STREQ(reinterpret_cast<const char*>(unknown.data() + 56), "Unknown action ZZ");
}

TEST_F(ClientRequestsTest, BeforeASignOnOnlyTheCompanyRecordIsRead) {
  Client stranger(server_->port());
  // The company key is 56 characters like the sample keys: 4 blanks, the 6 characters "01HJ01" and
  // 46 blanks.
  const uint32_t company = Find(stranger, std::string("    01HJ01") + std::string(46, ' '));
  ASSERT_NE(company, 0u);
  EXPECT_EQ(Text(Record(stranger, company), 4, 10), "    01HJ01");
  EXPECT_EQ(Find(stranger, SampleKey("09", "C102")), 0u);
  auto viewer = SignedOn("VIEWER");
  // The search hides the debtor from the stranger, so its address has to come from a signed-on
  // user. Using that address on the stranger's connection then shows that the read is guarded by
  // itself, not only through the search.
  const uint32_t debtor = Find(*viewer, SampleKey("09", "C102"));
  ASSERT_NE(debtor, 0u);
  EXPECT_EQ(Record(stranger, debtor).size(), 4u) << "a debtor read before the sign-on gives nothing";
}

// The writer's authority is the signed-on user's, never what the request header claims;
// the company's write table asks 8 for the company record and 9 for another user's record.
TEST_F(ClientRequestsTest, WritesFollowTheSignedOnUserAndTheWriteTable) {
  auto manager = SignedOn("MANAGER");
  auto clerk = SignedOn("CLERK");
  auto viewer = SignedOn("VIEWER");
  // The manager looks up every address and later does every read, so the writers' own rights
  // affect nothing but the write under test.
  const uint32_t debtor = Find(*manager, SampleKey("09", "C103"));
  const uint32_t clerkUser = Find(*manager, SampleKey("08", "CLERK"));
  const uint32_t viewerUser = Find(*manager, SampleKey("08", "VIEWER"));
  const uint32_t company = Find(*manager, std::string("    01HJ01") + std::string(46, ' '));
  // Where a refused and an applied write aim at the same record, they change different bytes (60
  // and 61, 600 and 601). A 'Q' left by the first could not make the second look applied.
  struct Case {
    const char* what;
    Client* writer;
    uint32_t address;
    size_t offset;  // the byte changed
    bool applied;
  } cases[] = {
      {"viewer writes a debtor", viewer.get(), debtor, 60, false},
      {"clerk writes a debtor", clerk.get(), debtor, 61, true},
      {"clerk writes its own user record", clerk.get(), clerkUser, 190, true},
      {"clerk writes the viewer's user record", clerk.get(), viewerUser, 190, false},
      {"viewer writes its own user record", viewer.get(), viewerUser, 190, false},
      {"clerk writes the company record", clerk.get(), company, 600, false},
      {"manager writes the company record", manager.get(), company, 601, true},
  };
  const std::string data = *company_ + "/data.acc";
  for (const Case& c : cases) {
    // The record is read anew for each case, so a write carries the earlier applied changes along
    // and differs from the stored record in the one byte.
    std::vector<uint8_t> record = Record(*manager, c.address);
    record[c.offset] = 'Q';
    const std::string before = FileBytes(data);
    EXPECT_EQ(WriteClaimingNine(*c.writer, record, c.address) != 0, c.applied) << c.what;
    if (c.applied) {
      EXPECT_EQ(Record(*manager, c.address)[c.offset], 'Q') << c.what;
    } else {
      // A refusal must leave the whole data file as it was, byte for byte, not just the record
      // addressed.
      EXPECT_EQ(FileBytes(data), before) << c.what;
    }
  }
  EXPECT_TRUE(server_->WaitForLog("of 8 needed"));
}

// A new administrator lowers the manager's digit to '5'; the manager's next sign-on can no
// longer write the company record.
TEST(ClientAuthorityTest, AManagerLoweredToFiveNoLongerWritesTheCompany) {
  // This test runs its own company and server because it changes users and their authority. The
  // inner block ends the clients and the server before the folder is removed.
  const std::string folder = MakeTemporaryFolder();
  {
    const std::string company = MakeSampleCompany(folder);
    ServerProcess server(company);
    Client manager(server.port());
    ASSERT_TRUE(manager.SignOn("MANAGER", "manager"));
    const std::vector<uint8_t> read =
        manager.RecordRequest(kRead, {0, 0, 0, 0}, ReadLe32(manager.KeyRequest(kFind, SampleKey("08", "MANAGER"), 0, 4), 18), 8192);
    // The new user starts as a copy of the manager's record, taken before the manager is lowered,
    // so it keeps the original authority digit and can later write another user's record.
    std::vector<uint8_t> second(read.begin() + 26, read.end());
    // The name follows the 6-character key prefix, which begins at 4. All 12 characters are
    // written so that no letter of "MANAGER" is left behind "SECOND".
    std::memcpy(second.data() + 10, "SECOND      ", 12);
    ASSERT_NE(ReadLe32(manager.RecordRequest(kNew, second, 0, 4), 18), 0u);
    // The password is set in the company folder while the server is running, and the sign-on below
    // must already accept it. The text given here ends in a newline that the sign-on does not
    // send.
    ASSERT_TRUE(SetUserPassword(company, "second", "second\n"));
    Client administrator(server.port());
    ASSERT_TRUE(administrator.SignOn("SECOND", "second"));
    const uint32_t managerUser = ReadLe32(administrator.KeyRequest(kFind, SampleKey("08", "MANAGER"), 0, 4), 18);
    const std::vector<uint8_t> managerRead = administrator.RecordRequest(kRead, {0, 0, 0, 0}, managerUser, 8192);
    std::vector<uint8_t> lowered(managerRead.begin() + 26, managerRead.end());
    lowered[74] = '5';
    ASSERT_NE(ReadLe32(administrator.RecordRequest(kWrite, lowered, managerUser, 4), 18), 0u);

    // A second connection is needed because the change is checked at the next sign-on; the
    // manager's first connection is still open and is not tried again.
    Client again(server.port());
    ASSERT_TRUE(again.SignOn("MANAGER", "manager"));
    const std::string companyKey = std::string("    01HJ01") + std::string(46, ' ');
    const uint32_t address = ReadLe32(again.KeyRequest(kFind, companyKey, 0, 4), 18);
    const std::vector<uint8_t> companyRead = again.RecordRequest(kRead, {0, 0, 0, 0}, address, 8192);
    std::vector<uint8_t> record(companyRead.begin() + 26, companyRead.end());
    record[600] = 'Q';
    // Finding and reading the company record still work with authority 5; only the write gives
    // zero.
    EXPECT_EQ(ReadLe32(again.RecordRequest(kWrite, record, address, 4), 18), 0u);
    EXPECT_TRUE(server.WaitForLog("refused: authority 5 of 8 needed"));
  }
  RemoveFolder(folder);
}

TEST_F(ClientRequestsTest, FieldRequestsCompleteFromTheFirstKey) {
  auto clerk = SignedOn("CLERK");
  Client stranger(server_->port());
  // The body is 60 bytes: 26 of header, the field name in 32, the typed character at 58 and a
  // blank. The name begins at message byte 30, and the answer comes back in that same place.
  auto ask = [](Client& client, const std::string& field, char value) {
    std::string body = "04HJ01CLERK";
    body.resize(26, ' ');
    std::string name = field;
    name.resize(32, ' ');
    body += name + value + " ";
    return client.Transact(Message(body));
  };
  // The field name matches in either case and the answer is the first key with that letter, so 'C'
  // gives C101. No match, an unknown field, a blank character and a caller without a sign-on all
  // give 32 blanks rather than an error.
  struct Case {
    Client* client;
    const char* field;
    char value;
    std::string answer;
  } cases[] = {
      {clerk.get(), "Account", 'S', "SMIJOH"},    {clerk.get(), "account", 'S', "SMIJOH"},
      {clerk.get(), "DebtorKey", 'C', "C101"},    {clerk.get(), "ProductCode", 'M', "MDF16"},
      {clerk.get(), "Account", 'Q', ""},          {clerk.get(), "Nothing", 'S', ""},
      {clerk.get(), "Account", ' ', ""},          {&stranger, "Account", 'S', ""},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> reply = ask(*c.client, c.field, c.value);
    ASSERT_EQ(reply.size(), 64u) << c.field;
    std::string expected = c.answer;
    expected.resize(32, ' ');
    EXPECT_EQ(Text(reply, 30, 32), expected) << c.field << " " << c.value;
    EXPECT_EQ(Text(reply, 4, 6), "04HJ01");
  }
  // At 59 bytes the body is one short of the full 60, and the reply is a bare length word of 4.
  EXPECT_EQ(clerk->Transact(Message(std::string(59, '4').replace(0, 2, "04"))), Le32(4)) << "a short 04";
}

TEST_F(ClientRequestsTest, RunNumbersGoUpAndStayOnDisk) {
  auto clerk = SignedOn("CLERK");
  // The body adds up to 182 bytes, 186 with the length word. The run number's "0000" is at 146 in
  // the body, so the reply shows it at 150.
  auto run = [](Client& client) {
    std::string body = "06Reports_Debtors";
    body.resize(130, '\0');
    body += std::string("0.0.0.0") + std::string(9, '\0') + "0000" + std::string(2, '\0');
    // The explicit length of 4 keeps the zero bytes, which would otherwise end the string after
    // the first byte.
    body += std::string("\5\0\0\0", 4) + SampleKey("09", "C101").substr(0, 26);
    return client.Transact(Message(body));
  };
  const std::vector<uint8_t> first = run(*clerk);
  const std::vector<uint8_t> second = run(*clerk);
  ASSERT_EQ(first.size(), 186u);
  ASSERT_EQ(second.size(), 186u);
  // Only the step between two runs is compared, so the number the company starts from doesn't
  // matter.
  EXPECT_EQ(std::stoi(Text(second, 150, 4)), std::stoi(Text(first, 150, 4)) + 1);
  EXPECT_EQ(second[154], 0);
  EXPECT_EQ(Text(second, 134, 7), "0.0.0.0");
  // The file holds the last number given out, not the next one.
  EXPECT_EQ(std::stoi(FileBytes(*company_ + "/runnumber.txt")), std::stoi(Text(second, 150, 4)));
  Client stranger(server_->port());
  // Without a sign-on the number field comes back as it was sent.
  EXPECT_EQ(Text(run(stranger), 150, 4), "0000");
}

TEST_F(ClientRequestsTest, NotesAreStoredAndAcknowledged) {
  auto clerk = SignedOn("CLERK");
  const std::vector<uint8_t> stored = clerk->Transact(Message("07NTC101        SO2001      Call the customer\n"));
  EXPECT_EQ(Text(stored, 4, 4), "ACK ");
  Client stranger(server_->port());
  EXPECT_EQ(Text(stranger.Transact(Message("07NTC101 forged")), 4, 4), "NAK ");
  const std::string notes = FileBytes(*company_ + "/notes.txt");
  // The newline inside the note is stored as '?', so one note stays one line of the file and
  // cannot start another.
  EXPECT_NE(notes.find(" CLERK 07NTC101        SO2001      Call the customer?\n"), std::string::npos) << notes;
  EXPECT_EQ(notes.find("forged"), std::string::npos);
}

// "11", "12" and "13" as the client sends them: the 26-byte header, then the data part.
std::vector<uint8_t> TransferRequest(const char* code, const std::string& data) {
  // The code has to be two characters for the length to land at message byte 26 and the data at
  // 30. The length counts its own 4 bytes: "abc" is sent as 7.
  std::string body = std::string(code) + std::string(8, ' ') + std::string(12, '\0');
  const std::vector<uint8_t> length = Le32(static_cast<uint32_t>(data.size() + 4));
  body.append(length.begin(), length.end());
  return Message(body + data);
}

TEST_F(ClientRequestsTest, ATransferLeavesItsBytesInWorkScans) {
  auto clerk = SignedOn("CLERK");
  auto viewer = SignedOn("VIEWER");
  // The pieces are a large block, one with a carriage return and line feed, and one of another
  // size, so the final comparison would show a changed line ending, a lost piece or a wrong order.
  const std::string pieces[] = {std::string(8192, 'a'), "second piece\r\n", std::string(100, 'z')};
  EXPECT_EQ(Text(clerk->Transact(TransferRequest("11", "\\work\\scans\\download.txt")), 4, 4), "ACK ");
  EXPECT_EQ(Text(viewer->Transact(TransferRequest("11", "\\work\\scans\\other.txt")), 4, 4), "NAK ")
      << "one transfer at a time";
  // A piece from a connection that did not open the transfer is refused; the full comparison below
  // shows that it did not get into the clerk's file.
  EXPECT_EQ(Text(viewer->Transact(TransferRequest("12", "not yours")), 4, 4), "NAK ");
  for (const std::string& piece : pieces)
    EXPECT_EQ(Text(clerk->Transact(TransferRequest("12", piece)), 4, 4), "ACK ");
  EXPECT_FALSE(std::filesystem::exists(*company_ + "/work/scans/download.txt")) << "not before the end";
  EXPECT_EQ(Text(clerk->Transact(TransferRequest("13", "")), 4, 4), "ACK ");
  EXPECT_EQ(FileBytes(*company_ + "/work/scans/download.txt"), pieces[0] + pieces[1] + pieces[2]);
  EXPECT_EQ(Text(viewer->Transact(TransferRequest("11", "\\work\\scans\\other.txt")), 4, 4), "ACK ")
      << "free again after the end";
  viewer.reset();  // a connection that ends drops its transfer and its partial file

  // A name must be a single file directly under \work\scans\. These try a parent step, a
  // subfolder, an empty name, another folder and an absolute path.
  const char* refused[] = {"..\\x", "\\work\\scans\\..\\x", "\\work\\scans\\a\\b", "\\work\\scans\\",
                           "\\files\\tarvo.qfm", "\\work\\scans\\..", "/etc/passwd"};
  for (const char* name : refused)
    EXPECT_EQ(Text(clerk->Transact(TransferRequest("11", name)), 4, 4), "NAK ") << name;
  EXPECT_FALSE(std::filesystem::exists(*company_ + "/x"));
  EXPECT_FALSE(std::filesystem::exists(*company_ + "/work/x"));
  // Lengths that disagree with the header, an end with data, a stranger.
  std::vector<uint8_t> lying = TransferRequest("12", "abc");
  // Byte 26 is the low byte of the data length, so the 7 that fits "abc" becomes 99.
  lying[26] = 99;
  EXPECT_EQ(Text(clerk->Transact(lying), 4, 4), "NAK ");
  Client stranger(server_->port());
  EXPECT_EQ(Text(stranger.Transact(TransferRequest("11", "\\work\\scans\\s.txt")), 4, 4), "NAK ");
  // The dropped transfer's partial file goes once the server has seen the connection end.
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(*company_ + "/work/scans"))
      found.push_back(entry.path().filename());
    return found;
  };
  // The server notices the closed connection in its own time, so this waits up to about ten
  // seconds and stops as soon as one file or none is left.
  for (int wait = 0; wait < 100 && names().size() > 1; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(names(), std::vector<std::string>{"download.txt"});
}

// The client's search as the search window sends it: its record's address where a script
// sends a start, the key type at 62, the lines' extracts from the record's key on.
std::vector<uint8_t> ClientSearch(Client& client, bool limited, const std::string& key, const std::string& keyType,
                                  uint32_t address, int32_t bytes, int32_t count, int32_t match) {
  // With the length word in front, the code is at 4, the 56-character key at 6 and the key type at
  // 62. The five numbers follow from 64.
  std::string body = std::string(limited ? "16" : "05") + key + keyType;
  for (int32_t value : {static_cast<int32_t>(address), bytes, count, count / 2, match}) {
    const std::vector<uint8_t> word = Le32(static_cast<uint32_t>(value));
    body.append(word.begin(), word.end());
  }
  return client.Transact(Message(body));
}

TEST_F(ClientRequestsTest, TheClientsSearchCentresOnItsRecord) {
  auto clerk = SignedOn("CLERK");
  const std::string c102 = SampleKey("09", "C102");
  const uint32_t address = Find(*clerk, c102);
  // Each extract covers the 56-character key and the 12 bytes after it.
  constexpr int32_t kBytes = 56 + 12;
  constexpr int32_t kLines = 5;
  const std::vector<uint8_t> reply = ClientSearch(*clerk, false, c102, "09", address, kBytes, kLines, 10);
  // The reply holds all the keys, then all the addresses, then all the extracts, not line by line.
  // Here that is 4 + 5 * (56 + 4 + 68) = 644 bytes.
  ASSERT_EQ(reply.size(), 4u + kLines * (60 + kBytes));
  EXPECT_EQ(Text(reply, 4 + 56 * 2, 56), c102) << "the middle line";
  // The third address sits behind the five keys: 4 + 280 + 8 = 292.
  EXPECT_EQ(ReadLe32(reply, 4 + 56 * kLines + 4 * 2), address);
  const std::vector<uint8_t> record = Record(*clerk, address);
  EXPECT_EQ(Text(reply, 4 + 60 * kLines + 2 * kBytes, kBytes), Text(record, 4, kBytes)) << "its extract";
  EXPECT_EQ(Text(reply, 4, 6), "HJ0109") << "\"05\" keeps to the key type";

  // "16" keeps to the match length: the counter accounts C1.. only, the rest blank.
  const std::vector<uint8_t> limited = ClientSearch(*clerk, true, SampleKey("09", "C1"), "09", 0, kBytes, 6, 8);
  ASSERT_GT(limited.size(), 4u);
  for (int i = 0; i < 6; ++i) {
    const std::string expected = i < 4 ? SampleKey("09", "C10" + std::to_string(i + 1)) : std::string(56, ' ');
    EXPECT_EQ(Text(limited, 4 + 56 * i, 56), expected) << i;
  }
  // A name-search field sends the debtor's key with key type "02": the name records.
  const std::vector<uint8_t> names = ClientSearch(*clerk, false, SampleKey("09", "SMIJOH"), "02", 0, kBytes, 3, 6);
  ASSERT_GT(names.size(), 4u);
  EXPECT_EQ(Text(names, 4 + 56, 56), SampleKey("02", "SMIJOH"));
}

}  // namespace
