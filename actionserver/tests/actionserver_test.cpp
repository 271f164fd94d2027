// The real actionserver on the sample company, driven over loopback by the common Tdp
// client: sign-on and authority, record requests with their continuation rules, file
// requests confined to the files folder, searches, progress frames, broken streams and
// many clients at once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <thread>

#include "actionserver/tests/serverfixture.h"

namespace {

constexpr uint8_t kNew = 1, kWrite = 2, kNext = 5, kPrev = 6, kFind = 8, kDelete = 9, kScan = 11, kNextL = 12,
                  kPrefix = 16;

std::string KeyAt(const std::vector<uint8_t>& reply, size_t at) {
  return std::string(reinterpret_cast<const char*>(reply.data() + at), 56);
}

class ActionServerTest : public SampleServerTest {
 protected:
  static void SetUpTestSuite() {
    SampleServerTest::SetUpTestSuite();
    std::filesystem::create_directories(*company_ + "/files/ftproot");
  }

  // Every (key, address) entry of the key range, through the reports' scan rule: a full
  // batch of 512 holds its last entry back and the next request resumes at it.
  static std::vector<std::pair<std::string, uint32_t>> ScanAll(Client& client, const std::string& low,
                                                               const std::string& high, int* requests) {
    std::vector<std::pair<std::string, uint32_t>> entries;
    std::string from = low;
    uint32_t resume = 0;
    *requests = 0;
    for (;;) {
      const std::vector<uint8_t> reply = client.KeyRequest(kScan, from + high, resume, 32772);
      ++*requests;
      const uint32_t n = ReadLe32(reply, 18);
      EXPECT_EQ(ReadLe32(reply, 26), 4 + 64 * n);
      const uint32_t last = n == 512 ? n - 2 : n - 1;
      for (uint32_t i = 0; n > 0 && i <= last; ++i)
        entries.emplace_back(KeyAt(reply, 30 + 64 * i), ReadLe32(reply, 30 + 64 * i + 56));
      if (n < 512) return entries;
      from = KeyAt(reply, 30 + 64 * 511);
      resume = ReadLe32(reply, 30 + 64 * 511 + 56);
    }
  }
};

TEST_F(ActionServerTest, SignOnChecksUserAndPassword) {
  // The password is the whole rest of the line, blanks inside it included.
  ASSERT_TRUE(SetUserPassword(*company_, "checker", "two words \r\n"));
  struct Case {
    std::string user, password;
    bool accepted;
  } cases[] = {{"MANAGER", "manager", true},
               {"viewer", "viewer", true},
               {"MANAGER", "Manager", false},
               {"MANAGER", "", false},
               {"NOBODY", "nobody", false},
               {"CLERK", "clerk extra words", false},
               {"CHECKER", "two words", true},
               {"CHECKER", std::string("two words  \0\0", 13), true},
               {"CHECKER", "two", false},
               {"CHECKER", "twowords", false}};
  for (const Case& c : cases) {
    Client client(server_->port());
    const std::vector<uint8_t> reply = client.Action("SO", c.user + " " + c.password);
    ASSERT_EQ(reply.size(), 120u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data() + 4), 4), c.accepted ? "ACK " : "NAK ")
        << c.user << " " << c.password;
  }
  // The log names users, never passwords.
  EXPECT_EQ(server_->Log().find("Manager"), std::string::npos);
  EXPECT_NE(server_->Log().find("sign-on of \"MANAGER\" refused"), std::string::npos);
}

TEST_F(ActionServerTest, ATicketSignsItsUserOnWhileTheConnectionThatAskedStaysOpen) {
  auto status = [](const std::vector<uint8_t>& reply) { return std::string(reinterpret_cast<const char*>(reply.data() + 4), 4); };
  Client stranger(server_->port());
  const std::vector<uint8_t> early = stranger.Action("TK", "");
  EXPECT_EQ(status(early), "NAK ");
  EXPECT_STREQ(reinterpret_cast<const char*>(early.data() + 54), "Sign on first");

  auto manager = SignedOn("MANAGER");
  const std::vector<uint8_t> reply = manager->Action("TK", "");
  ASSERT_EQ(status(reply), "ACK ");
  const std::string ticket(reinterpret_cast<const char*>(reply.data() + 54));
  ASSERT_TRUE(std::regex_match(ticket, std::regex("[0-9a-f]{32}"))) << ticket;
  EXPECT_NE(ticket, std::string(reinterpret_cast<const char*>(manager->Action("TK", "").data() + 54)));

  struct Case {
    std::string text;
    bool accepted;
  } whileOpen[] = {{"MANAGER " + ticket, true}, {"VIEWER " + ticket, false}, {"MANAGER " + ticket.substr(1), false}};
  for (const Case& c : whileOpen) {
    Client client(server_->port());
    EXPECT_EQ(client.SignOn(c.text.substr(0, c.text.find(' ')), c.text.substr(c.text.find(' ') + 1)), c.accepted)
        << c.text;
  }
  // A connection holds 16 tickets: a new one ends its oldest.
  auto clerk = SignedOn("CLERK");
  std::vector<std::string> held;
  for (int i = 0; i < 17; ++i) held.emplace_back(reinterpret_cast<const char*>(clerk->Action("TK", "").data() + 54));
  for (const auto& [index, accepted] : {std::pair{0, false}, {1, true}, {16, true}}) {
    Client client(server_->port());
    EXPECT_EQ(client.SignOn("CLERK", held[index]), accepted) << index;
  }

  // Once the server has seen the connection close, its tickets sign no one on.
  manager.reset();
  bool refused = false;
  for (int tries = 0; tries < 100 && !refused; ++tries) {
    Client late(server_->port());
    refused = !late.SignOn("MANAGER", ticket);
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(server_->Log().find(ticket), std::string::npos);
}

TEST_F(ActionServerTest, UnknownActionGetsTheRefusalReply) {
  Client client(server_->port());
  const std::vector<uint8_t> reply = client.Action("ZZ", "anything");
  ASSERT_EQ(ReadLe32(reply, 0), reply.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data() + 4), 4), "NAK ");
  EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + 54), "Unknown action ZZ");
}

TEST_F(ActionServerTest, CreateReadFindAndStepToTheNext) {
  auto client = SignedOn("MANAGER");
  const int32_t firstSequence = client->sequence();
  const std::string key = SampleKey("09", "AAAFIRST");
  std::vector<uint8_t> record = SampleRecord(key, 410);
  std::memcpy(record.data() + 60, "net 30", 6);

  const uint32_t address = ReadLe32(client->RecordRequest(kNew, record, 0, 4), 18);
  ASSERT_GE(address, 1024u);
  const std::vector<uint8_t> read = client->Read(address);
  ASSERT_EQ(read.size(), 26u + 410u);
  EXPECT_EQ(ReadLe32(read, 26), 410u);  // size word and zero checksum: the data length
  EXPECT_TRUE(std::equal(record.begin() + 4, record.end(), read.begin() + 30));
  EXPECT_EQ(ReadLe32(client->KeyRequest(kFind, key, 0, 4), 18), address);

  const std::vector<uint8_t> next = client->KeyRequest(kNextL, key, address, 56);
  ASSERT_EQ(ReadLe32(next, 26), 60u);
  const std::string nextKey = KeyAt(next, 30);
  EXPECT_GT(nextKey, key);
  EXPECT_EQ(nextKey.substr(0, 6), "HJ0109");
  EXPECT_EQ(ReadLe32(client->KeyRequest(kFind, nextKey, 0, 4), 18), ReadLe32(next, 18));
  // And back again.
  const std::vector<uint8_t> previous = client->KeyRequest(kPrev, nextKey, ReadLe32(next, 18), 56);
  EXPECT_EQ(ReadLe32(previous, 18), address);
  EXPECT_EQ(KeyAt(previous, 30), key);

  // The server logs each request with its sequence number, one more each time.
  for (int32_t s = firstSequence; s < client->sequence(); ++s)
    EXPECT_TRUE(server_->WaitForLog(" seq " + std::to_string(s) + " ")) << s;
}

TEST_F(ActionServerTest, StepsHonourTheMatchLengthAndTheEnds) {
  auto client = SignedOn("VIEWER");
  // The last debtor has no next debtor within key type "09".
  const std::string last = SampleKey("09", "~~~~");
  const std::vector<uint8_t> previous = client->KeyRequest(kPrev, last, 0, 56, 6);
  const uint32_t lastAddress = ReadLe32(previous, 18);
  ASSERT_NE(lastAddress, 0u);
  const std::vector<uint8_t> beyond = client->KeyRequest(kNext, KeyAt(previous, 30), lastAddress, 56, 6);
  EXPECT_EQ(ReadLe32(beyond, 18), 0u);
  EXPECT_EQ(ReadLe32(beyond, 26), 4u);
  // Without the match length the step goes on into the next key type.
  const std::vector<uint8_t> onward = client->KeyRequest(kNext, KeyAt(previous, 30), lastAddress, 56, 0);
  EXPECT_NE(ReadLe32(onward, 18), 0u);
  EXPECT_GT(KeyAt(onward, 30).substr(4, 2), "09");
  // A reply maximum of 4 asks for the address only.
  EXPECT_EQ(ReadLe32(client->KeyRequest(kNext, KeyAt(previous, 30), lastAddress, 4, 0), 26), 4u);
}

TEST_F(ActionServerTest, PrefixFindsTheFirstKeyUnderIt) {
  auto client = SignedOn("VIEWER");
  const std::vector<uint8_t> found = client->KeyRequest(kPrefix, SampleKey("08", "MAN"), 0, 4);
  EXPECT_EQ(KeyAt(found, 30), SampleKey("08", "MANAGER"));
  EXPECT_NE(ReadLe32(found, 18), 0u);
  const std::vector<uint8_t> none = client->KeyRequest(kPrefix, SampleKey("08", "QQQ"), 0, 4);
  EXPECT_EQ(ReadLe32(none, 18), 0u);
  EXPECT_EQ(KeyAt(none, 30), SampleKey("08", "QQQ"));
}

TEST_F(ActionServerTest, WritesKeepTheIndexRight) {
  auto client = SignedOn("MANAGER");
  const std::string oldKey = SampleKey("09", "AABEFORE");
  const std::string newKey = SampleKey("09", "AABAFTER");
  const uint32_t address = ReadLe32(client->RecordRequest(kNew, SampleRecord(oldKey, 410), 0, 4), 18);

  // Same size, new key: rewritten in place, found by the new key only.
  std::vector<uint8_t> renamed = SampleRecord(newKey, 410);
  EXPECT_EQ(ReadLe32(client->RecordRequest(kWrite, renamed, address, 4), 18), address);
  EXPECT_EQ(ReadLe32(client->KeyRequest(kFind, oldKey, 0, 4), 18), 0u);
  EXPECT_EQ(ReadLe32(client->KeyRequest(kFind, newKey, 0, 4), 18), address);

  // Longer: moved to a new address, the old place no longer indexed.
  std::vector<uint8_t> longer = SampleRecord(newKey, 600);
  longer[599] = 0x5a;
  const uint32_t moved = ReadLe32(client->RecordRequest(kWrite, longer, address, 4), 18);
  EXPECT_GT(moved, address);
  EXPECT_EQ(ReadLe32(client->KeyRequest(kFind, newKey, 0, 4), 18), moved);
  EXPECT_EQ(client->Read(moved).back(), 0x5a);

  // A write to an address that holds no live record is refused.
  EXPECT_EQ(ReadLe32(client->RecordRequest(kWrite, renamed, address, 4), 18), 0u);
  EXPECT_EQ(ReadLe32(client->RecordRequest(kWrite, renamed, 1000, 4), 18), 0u);
}

TEST_F(ActionServerTest, AuthorityDecidesWhoReadsWritesAndDeletes) {
  struct Case {
    const char* user;  // "" for a connection that never signed on
    bool reads, writes, deletes;
  } cases[] = {{"", false, false, false},
               {"VIEWER", true, false, false},
               {"CLERK", true, true, false},
               {"MANAGER", true, true, true}};
  auto manager = SignedOn("MANAGER");
  int serial = 0;
  for (const Case& c : cases) {
    auto client = std::string(c.user).empty() ? std::make_unique<Client>(server_->port()) : SignedOn(c.user);
    const std::string key = SampleKey("09", "AUTH" + std::to_string(serial++));
    const uint32_t address = ReadLe32(manager->RecordRequest(kNew, SampleRecord(key, 410), 0, 4), 18);
    EXPECT_EQ(client->Read(address).size() > 30, c.reads) << c.user;
    EXPECT_EQ(ReadLe32(client->KeyRequest(kFind, key, 0, 4), 18) == address, c.reads) << c.user;
    EXPECT_EQ(ReadLe32(client->RecordRequest(kNew, SampleRecord(key + "", 410), 0, 4), 18) != 0, c.writes)
        << c.user;
    EXPECT_EQ(ReadLe32(client->KeyRequest(kDelete, key, address, 4), 18) == address, c.deletes) << c.user;
  }
}

// Key type 0 marks a deleted record: a new record without a key is refused, and the
// client's erase (a write with key type 0, then a delete of the old key) leaves no entry.
TEST_F(ActionServerTest, RecordsWithKeyTypeZeroAreNeverIndexed) {
  auto client = SignedOn("MANAGER");
  const std::string zeros(56, '\0');
  EXPECT_EQ(ReadLe32(client->RecordRequest(kNew, SampleRecord(zeros, 410), 0, 4), 18), 0u);
  std::string typeZero = SampleKey("09", "NOTYPE");
  typeZero[4] = '\0';
  EXPECT_EQ(ReadLe32(client->RecordRequest(kNew, SampleRecord(typeZero, 410), 0, 4), 18), 0u);

  const std::string key = SampleKey("09", "AAERASED");
  const uint32_t address = ReadLe32(client->RecordRequest(kNew, SampleRecord(key, 410), 0, 4), 18);
  ASSERT_NE(address, 0u);
  EXPECT_EQ(ReadLe32(client->RecordRequest(kWrite, SampleRecord(zeros, 410), address, 4), 18), address);
  EXPECT_EQ(ReadLe32(client->KeyRequest(kDelete, key, address, 4), 18), address);
  EXPECT_EQ(ReadLe32(client->KeyRequest(kFind, key, 0, 4), 18), 0u);
  EXPECT_EQ(ReadLe32(client->KeyRequest(kFind, zeros, 0, 4), 18), 0u);
  EXPECT_EQ(CheckDatabase(*company_).substr(0, 4), "ok: ") << CheckDatabase(*company_);
}

TEST_F(ActionServerTest, DeleteRemovesOnlyTheRecordWithThatKey) {
  auto client = SignedOn("MANAGER");
  const std::string key = SampleKey("09", "AADELETE");
  const uint32_t address = ReadLe32(client->RecordRequest(kNew, SampleRecord(key, 410), 0, 4), 18);
  EXPECT_EQ(ReadLe32(client->KeyRequest(kDelete, SampleKey("09", "OTHER"), address, 4), 18), 0u);
  EXPECT_EQ(ReadLe32(client->KeyRequest(kFind, key, 0, 4), 18), address);
  EXPECT_EQ(ReadLe32(client->KeyRequest(kDelete, key, address, 4), 18), address);
  EXPECT_EQ(ReadLe32(client->KeyRequest(kFind, key, 0, 4), 18), 0u);
  // The record keeps its size with zero contents.
  const std::vector<uint8_t> read = client->Read(address);
  ASSERT_EQ(ReadLe32(read, 26), 410u);
  EXPECT_TRUE(std::all_of(read.begin() + 30, read.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ActionServerTest, KeyScanOf1200KeysTakesThreeRequests) {
  auto client = SignedOn("MANAGER");
  std::vector<std::string> keys;
  for (int i = 0; i < 1200; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "SCAN%05d", (i * 7919) % 1200);  // added out of order
    keys.push_back(SampleKey("ZS", text));
    client->RecordRequest(kNew, SampleRecord(keys.back(), 80), 0, 4);
  }
  std::sort(keys.begin(), keys.end());
  int requests = 0;
  const auto entries = ScanAll(*client, SampleKey("ZS", ""), SampleKey("ZS", "~"), &requests);
  EXPECT_EQ(requests, 3);  // 511 + 511 + 178
  ASSERT_EQ(entries.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(entries[i].first, keys[i]) << i;
  // An empty range answers with no entries in one request.
  EXPECT_TRUE(ScanAll(*client, SampleKey("ZT", ""), SampleKey("ZT", "~"), &requests).empty());
  EXPECT_EQ(requests, 1);
}

std::vector<uint8_t> FileRequest(Client& client, const std::string& name, int32_t offset, int32_t mode) {
  std::vector<uint8_t> request = Le32(static_cast<uint32_t>(15 + name.size()));
  request.push_back('0');
  request.push_back('3');
  for (int32_t value : {offset, mode}) {
    const std::vector<uint8_t> bytes = Le32(static_cast<uint32_t>(value));
    request.insert(request.end(), bytes.begin(), bytes.end());
  }
  request.insert(request.end(), name.begin(), name.end());
  request.push_back(0);
  return client.Transact(request);
}

TEST_F(ActionServerTest, FileNamesOutsideTheFilesFolderGetTheEmptyReply) {
  std::ofstream(*company_ + "/files/ftproot/hello.txt") << "hello";
  Client client(server_->port());
  for (const char* name : {"..\\x", "/etc/passwd", "C:\\x", "\\InetPub\\ftproot\\..\\..\\data.acc", "..\\data.acc",
                           "ftproot\\..\\..\\actionserver.users", "CON"}) {
    const std::vector<uint8_t> reply = FileRequest(client, name, 0, 0);
    EXPECT_EQ(reply, Le32(4)) << name;
    EXPECT_TRUE(server_->WaitForLog(std::string(" refused: outside the files folder"))) << name;
  }
  const std::vector<uint8_t> hello = FileRequest(client, "\\InetPub\\ftproot\\hello.txt", 0, 0);
  EXPECT_EQ(std::string(hello.begin() + 4, hello.end()), "hello");
}

TEST_F(ActionServerTest, FilesComeInChunksAndWithTheirInformation) {
  std::string text;
  for (int i = 0; text.size() < 70000; ++i) text += "line " + std::to_string(i) + "\n";
  std::ofstream(*company_ + "/files/reports.txt") << text;
  Client client(server_->port());
  const std::vector<uint8_t> info = FileRequest(client, ".\\reports.txt", 0, 2);
  ASSERT_EQ(info.size(), 16u);
  EXPECT_EQ(ReadLe32(info, 12), text.size());
  const uint64_t fileTime = ReadLe32(info, 4) | static_cast<uint64_t>(ReadLe32(info, 8)) << 32;
  EXPECT_GT(fileTime, 130000000000000000ull);  // after 2012 in 100 ns units since 1601
  std::string fetched;
  for (int32_t mode = 0;; mode = 1) {
    const std::vector<uint8_t> chunk = FileRequest(client, ".\\reports.txt", static_cast<int32_t>(fetched.size()), mode);
    ASSERT_LE(chunk.size(), 32768u);
    if (chunk.size() == 4) break;
    fetched.append(chunk.begin() + 4, chunk.end());
  }
  EXPECT_EQ(fetched, text);
  EXPECT_EQ(FileRequest(client, "missing.txt", 0, 0), Le32(4));
}

std::vector<uint8_t> Search(Client& client, const std::string& key, int32_t start, int32_t bytes, int32_t count) {
  std::vector<uint8_t> request = Le32(84);
  request.push_back('0');
  request.push_back('5');
  request.insert(request.end(), key.begin(), key.end());
  request.push_back('0');
  request.push_back('9');
  for (int32_t value : {start, bytes, count, count / 2, 6}) {
    const std::vector<uint8_t> word = Le32(static_cast<uint32_t>(value));
    request.insert(request.end(), word.begin(), word.end());
  }
  return client.Transact(request);
}

TEST_F(ActionServerTest, SearchAnswersAWindowOfKeysAroundTheKey) {
  auto client = SignedOn("VIEWER");
  int requests = 0;
  const auto debtors = ScanAll(*client, SampleKey("09", ""), SampleKey("09", "~"), &requests);
  ASSERT_GE(debtors.size(), 6u);
  const int32_t bytes = 56 + 12;
  const std::vector<uint8_t> reply = Search(*client, debtors[3].first, 0, bytes, 4);
  ASSERT_EQ(ReadLe32(reply, 0), reply.size());
  ASSERT_EQ(reply.size(), 4u + 4 * 60 + 4 * bytes);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(KeyAt(reply, 4 + 56 * i), debtors[1 + i].first) << i;  // two ahead of the key
    EXPECT_EQ(ReadLe32(reply, 4 + 56 * 4 + 4 * i), debtors[1 + i].second);
    const std::vector<uint8_t> record = client->Read(debtors[1 + i].second);
    const size_t data = 4 + 4 * 60 + i * bytes;
    EXPECT_TRUE(std::equal(reply.begin() + data, reply.begin() + data + bytes, record.begin() + 30)) << i;
  }
  // More than the client's 8196-byte buffer holds is refused, as is a stranger.
  EXPECT_EQ(Search(*client, debtors[0].first, 0, 1000, 10), Le32(4));
  Client stranger(server_->port());
  EXPECT_EQ(Search(stranger, debtors[0].first, 0, bytes, 4), Le32(4));
}

// Client texts reach the log escaped: a line feed in a search key or an escape byte in a
// user name cannot start a line of their own or drive the operator's terminal.
TEST_F(ActionServerTest, ClientTextsAreEscapedInTheLog) {
  auto client = SignedOn("VIEWER");
  Search(*client, SampleKey("09", "A\n2026-01-01 00:00:00 forged\\"), 0, 68, 4);
  Client stranger(server_->port());
  EXPECT_FALSE(stranger.SignOn("EVIL\x1b[2J", "x"));
  ASSERT_TRUE(server_->WaitForLog("sign-on of \"EVIL\\x1B[2J\" refused"));
  const std::string log = server_->Log();
  EXPECT_NE(log.find(" VIEWER 05 key \"HJ0109A\\x0A2026-01-01 00:00:00 forged\\\\\" start 0"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("\n2026-01-01 00:00:00 forged"), std::string::npos);
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

// Raw bytes on a socket of its own: what the server does with a broken stream.
bool ClosedAfter(uint16_t port, const std::vector<uint8_t>& bytes) {
  platform::Socket socket = platform::ConnectTcp("127.0.0.1", port, 10000);
  platform::SendSocket(socket, bytes.data(), static_cast<int32_t>(bytes.size()));
  uint8_t byte;
  const bool closed = platform::ReceiveSocket(socket, &byte, 1) == 0;
  platform::CloseSocket(socket);
  return closed;
}

TEST_F(ActionServerTest, BrokenLengthWordsEndOnlyThatConnection) {
  EXPECT_TRUE(ClosedAfter(server_->port(), Le32(3)));
  EXPECT_TRUE(ClosedAfter(server_->port(), Le32(0xffffffffu)));
  EXPECT_TRUE(ClosedAfter(server_->port(), Le32(32801)));
  // A record request too short for its header gets the empty reply.
  Client client(server_->port());
  std::vector<uint8_t> shortRequest = Le32(20);
  shortRequest.resize(20, '0');
  EXPECT_EQ(client.Transact(shortRequest), Le32(4));
  EXPECT_TRUE(client.SignOn("CLERK", "clerk"));
}

TEST_F(ActionServerTest, FiftyClientsReadAtOnce) {
  auto reference = SignedOn("VIEWER");
  int requests = 0;
  const auto debtors = ScanAll(*reference, SampleKey("09", ""), SampleKey("09", "~"), &requests);
  ASSERT_FALSE(debtors.empty());
  // What a read answers from offset 18 on (before it, the header echoes each request).
  auto answer = [](const std::vector<uint8_t>& reply) { return std::vector<uint8_t>(reply.begin() + 18, reply.end()); };
  std::map<uint32_t, std::vector<uint8_t>> expected;
  for (const auto& entry : debtors) expected[entry.second] = answer(reference->Read(entry.second));

  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 50; ++c) {
    clients.emplace_back([&, c] {
      Client client(server_->port());
      if (!client.SignOn("VIEWER", "viewer")) {
        wrong += 1000;
        return;
      }
      for (int i = 0; i < 1000; ++i) {
        const uint32_t address = debtors[(c * 31 + i) % debtors.size()].second;
        if (answer(client.Read(address)) != expected.at(address)) ++wrong;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Reads take no lock, yet never see a change half made: readers beside a writer whose new
// keys, just below a probe key, split the probe's index node again and again find the probe
// every time (mid-split, the probe has left its node before its parent points to the new one).
TEST_F(ActionServerTest, ReadsBesideAWriterNeverSeeAChangeHalfMade) {
  auto writer = SignedOn("MANAGER");
  const std::string probe = SampleKey("09", "AAAB PROBE");
  const uint32_t address = ReadLe32(writer->RecordRequest(kNew, SampleRecord(probe, 100), 0, 4), 18);
  ASSERT_GE(address, 1024u);

  std::atomic<bool> writing{true};
  std::atomic<int> signedOn{0};
  std::atomic<int> finds{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 8; ++r) {
    readers.emplace_back([&] {
      Client client(server_->port());
      if (!client.SignOn("VIEWER", "viewer")) ++wrong;
      ++signedOn;
      while (writing) {
        if (ReadLe32(client.KeyRequest(kFind, probe, 0, 4), 18) != address) ++wrong;
        ++finds;
      }
    });
  }
  while (signedOn < 8) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  char text[16];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(text, sizeof text, "AAAA%04d", i);
    if (ReadLe32(writer->RecordRequest(kNew, SampleRecord(SampleKey("09", text), 100), 0, 4), 18) < 1024) ++wrong;
  }
  writing = false;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(finds.load(), 1000);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Users sign on by the key and the authority of their User record: only a writer of
// authority 9 changes those, and never in its own record. A refused write leaves data.acc
// byte for byte as it was; a user may still change its own other fields.
TEST(ActionServerUsersTest, OnlyAnAdministratorChangesAnotherUsersSignOnFields) {
  const std::string folder = MakeTemporaryFolder();
  {
    const std::string company = MakeSampleCompany(folder);
    ServerProcess server(company);
    Client clerk(server.port());
    Client manager(server.port());
    ASSERT_TRUE(clerk.SignOn("CLERK", "clerk"));
    ASSERT_TRUE(manager.SignOn("MANAGER", "manager"));
    auto userRecord = [&](const std::string& user, uint32_t* address) {
      *address = ReadLe32(manager.KeyRequest(kFind, SampleKey("08", user), 0, 4), 18);
      const std::vector<uint8_t> read = manager.Read(*address);
      std::vector<uint8_t> record(read.begin() + 26, read.end());
      record[2] = record[3] = 0;  // the read gives the size and a zero checksum
      return record;
    };
    auto setAuthority = [](std::vector<uint8_t>& r, uint32_t level) { r[74] = static_cast<uint8_t>('0' + level); };
    struct Case {
      const char* what;
      Client* writer;
      const char* user;
      std::function<void(std::vector<uint8_t>&)> change;
      bool allowed;
    } cases[] = {
        {"clerk raises itself", &clerk, "CLERK", [&](auto& r) { setAuthority(r, 9); }, false},
        {"clerk lowers the manager", &clerk, "MANAGER", [&](auto& r) { setAuthority(r, 0); }, false},
        {"clerk renames itself", &clerk, "CLERK", [](auto& r) { std::memcpy(r.data() + 10, "CLERKX", 6); }, false},
        {"clerk cuts its authority off", &clerk, "CLERK", [](auto& r) { r.resize(70); r[0] = 70; r[1] = 0; },
         false},
        {"clerk changes its full name", &clerk, "CLERK", [](auto& r) { std::memcpy(r.data() + 306, "Clerk Two", 9); },
         true},
        {"manager lowers itself", &manager, "MANAGER", [&](auto& r) { setAuthority(r, 5); }, false},
        {"manager raises the clerk", &manager, "CLERK", [&](auto& r) { setAuthority(r, 7); }, true},
    };
    const std::string data = company + "/data.acc";
    for (const Case& c : cases) {
      uint32_t address = 0;
      std::vector<uint8_t> record = userRecord(c.user, &address);
      c.change(record);
      const std::string before = FileBytes(data);
      const uint32_t result = ReadLe32(c.writer->RecordRequest(kWrite, record, address, 4), 18);
      EXPECT_EQ(result != 0, c.allowed) << c.what;
      if (!c.allowed) {
        EXPECT_EQ(FileBytes(data), before) << c.what;
      }
    }
    // New User records and deletions of them follow the same rule.
    uint32_t managerAddress = 0;
    std::vector<uint8_t> newUser = userRecord("MANAGER", &managerAddress);
    std::memcpy(newUser.data() + 10, "INTRUDER    ", 12);
    const std::string before = FileBytes(data);
    EXPECT_EQ(ReadLe32(clerk.RecordRequest(kNew, newUser, 0, 4), 18), 0u);
    EXPECT_EQ(ReadLe32(manager.KeyRequest(kDelete, SampleKey("08", "MANAGER"), managerAddress, 4), 18), 0u);
    EXPECT_EQ(FileBytes(data), before);
    EXPECT_TRUE(server.WaitForLog("refused: a user's key and authority are changed only by authority 9"));
    std::memcpy(newUser.data() + 10, "NEWUSER ", 8);
    EXPECT_NE(ReadLe32(manager.RecordRequest(kNew, newUser, 0, 4), 18), 0u);

    // A new sign-on takes the stored authority.
    Client again(server.port());
    ASSERT_TRUE(again.SignOn("CLERK", "clerk"));
    EXPECT_TRUE(server.WaitForLog("signed on as CLERK with authority 7"));
    EXPECT_EQ(CheckDatabase(company).substr(0, 4), "ok: ");
  }
  RemoveFolder(folder);
}

// A damaged index node fails the requests that read through it, and only those: their
// clients get the failure answer, the log names the node, and everything else is served.
TEST(ActionServerFailureTest, ADamagedIndexNodeFailsOnlyTheRequestsThroughIt) {
  const std::string folder = MakeTemporaryFolder();
  {
    const std::string company = MakeSampleCompany(folder);
    std::string index = FileBytes(company + "/btree.acc");
    auto word = [&](size_t at) { return ReadLe32(std::vector<uint8_t>(index.begin() + at, index.begin() + at + 4), 0); };
    const uint32_t root = word(0);
    const uint32_t count = word(root + 60);
    const uint32_t leftmost = word(root + 56);
    ASSERT_NE(leftmost, 0u) << "the sample's index has one level";
    // The root's last child holds the greatest keys; the leftmost child the least.
    const uint32_t last = word(root + 64 * count + 56);
    const std::string leastKey = index.substr(leftmost + 64, 56);
    const uint32_t leastAddress = word(leftmost + 64 + 60);
    const std::vector<uint8_t> damage = Le32(5000);
    std::copy(damage.begin(), damage.end(), index.begin() + last + 60);
    std::ofstream(company + "/btree.acc", std::ios::binary).write(index.data(), static_cast<std::streamsize>(index.size()));

    ServerProcess server(company);
    Client through(server.port());
    Client other(server.port());
    ASSERT_TRUE(through.SignOn("VIEWER", "viewer"));
    ASSERT_TRUE(other.SignOn("VIEWER", "viewer"));
    const std::string greatest(56, '\x7f');
    EXPECT_EQ(ReadLe32(through.KeyRequest(kFind, greatest, 0, 4), 18), 0u);
    EXPECT_TRUE(server.WaitForLog("failed: btree.acc node at " + std::to_string(last) + " holds 5000 entries"));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ReadLe32(other.KeyRequest(kFind, leastKey, 0, 4), 18), leastAddress);
      EXPECT_GT(other.Read(leastAddress).size(), 30u);
    }
    // The client that met the failure is still served too.
    EXPECT_EQ(ReadLe32(through.KeyRequest(kFind, leastKey, 0, 4), 18), leastAddress);
  }
  RemoveFolder(folder);
}

// Lines of reads wait in the log's queue; a change's line is written before its reply. So
// a server killed right after answering a change leaves that line in the log, behind every
// line logged before it, in the order they were logged.
TEST(ActionServerLogTest, AKilledServerHasLoggedEveryChangeItAnswered) {
  const std::string folder = MakeTemporaryFolder();
  {
    ServerProcess server(MakeSampleCompany(folder));
    Client client(server.port());
    ASSERT_TRUE(client.SignOn("MANAGER", "manager"));
    const int32_t firstRead = client.sequence();
    for (int i = 0; i < 200; ++i) client.Read(1024);
    const uint32_t address =
        ReadLe32(client.RecordRequest(kNew, SampleRecord(SampleKey("09", "AAALOGGED"), 200), 0, 4), 18);
    ASSERT_GE(address, 1024u);
    server.Kill();
    ASSERT_TRUE(server.WaitForLog("\"HJ0109AAALOGGED\" new at " + std::to_string(address) + "\n"));
    const std::string log = server.Log();
    size_t last = 0;
    for (int32_t s = firstRead; s < client.sequence(); ++s) {
      const size_t at = log.find(" seq " + std::to_string(s) + " ");
      ASSERT_NE(at, std::string::npos) << s;
      EXPECT_GT(at, last) << s;
      last = at;
    }
  }
  RemoveFolder(folder);
}

// What a client reads after the server ends its connection: 0 for the end of the stream,
// -1 for a reset.
int32_t ReadAfterEnd(platform::Socket socket) {
  uint8_t byte;
  return platform::ReceiveSocket(socket, &byte, 1);
}

// Connections that never sign on leave after the sign-on limit and never keep a client out;
// a signed-on client may stay idle longer.
TEST(ActionServerConnectionsTest, SilentConnectionsLeaveAfterTheSignOnLimit) {
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 1024));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  const std::string folder = MakeTemporaryFolder();
  {
    ServerProcess server(MakeSampleCompany(folder), {"--sign-on-seconds", "2"});
    std::vector<platform::Socket> silent;
    for (int i = 0; i < 600; ++i) silent.push_back(platform::ConnectTcp("127.0.0.1", server.port(), 10000));
    ASSERT_EQ(std::count(silent.begin(), silent.end(), platform::kInvalidSocket), 0);
    // Half a request is no way to stay either.
    const std::vector<uint8_t> half = Le32(100);
    platform::SendSocket(silent.back(), half.data(), 4);
    Client clerk(server.port());
    ASSERT_TRUE(clerk.SignOn("CLERK", "clerk"));
    EXPECT_GT(clerk.Read(1024).size(), 30u);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    int closed = 0;
    for (platform::Socket socket : silent) {
      closed += ReadAfterEnd(socket) == 0;
      platform::CloseSocket(socket);
    }
    EXPECT_EQ(closed, 600);
    EXPECT_TRUE(server.WaitForLog(" silent too long before signing on in the middle of a 100-byte request"));
    EXPECT_GT(clerk.Read(1024).size(), 30u);
  }
  RemoveFolder(folder);
}

// A client over the cap reads the end of the stream, never a reset, even when it sent its
// request at once.
TEST(ActionServerConnectionsTest, AClientOverTheCapIsRefusedWithoutAReset) {
  const std::string folder = MakeTemporaryFolder();
  {
    ServerProcess server(MakeSampleCompany(folder), {"--most-connections", "3"});
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Client>(server.port()));
    ASSERT_TRUE(held[0]->SignOn("VIEWER", "viewer"));
    const std::string text = "01WS1SO0000000000VIEWER viewer";
    std::vector<uint8_t> request = Le32(static_cast<uint32_t>(text.size() + 4));
    request.insert(request.end(), text.begin(), text.end());
    for (int i = 0; i < 20; ++i) {
      const platform::Socket socket = platform::ConnectTcp("127.0.0.1", server.port(), 10000);
      platform::SendSocket(socket, request.data(), static_cast<int32_t>(request.size()));
      EXPECT_EQ(ReadAfterEnd(socket), 0) << i;
      platform::CloseSocket(socket);
    }
    EXPECT_TRUE(server.WaitForLog(" refused: 3 connections already"));
    // Those served go on being served.
    EXPECT_GT(held[0]->Read(1024).size(), 30u);
  }
  RemoveFolder(folder);
}

TEST(ActionServerProgressTest, FramesComeBeforeTheReply) {
  const std::string folder = MakeTemporaryFolder();
  {
    ServerProcess server(MakeSampleCompany(folder), {"--progress-ms", "0"});
    Client client(server.port());
    ASSERT_TRUE(client.SignOn("VIEWER", "viewer"));
    // The search request raw, to see the frames the common client would hide.
    std::vector<uint8_t> request = Le32(84);
    const std::string key = SampleKey("09", "~");
    request.push_back('0');
    request.push_back('5');
    request.insert(request.end(), key.begin(), key.end());
    request.push_back('0');
    request.push_back('9');
    for (int32_t value : {0, 56, 2, 1, 6}) {
      const std::vector<uint8_t> word = Le32(static_cast<uint32_t>(value));
      request.insert(request.end(), word.begin(), word.end());
    }
    platform::SendSocket(client.socket(), request.data(), static_cast<int32_t>(request.size()));
    int frames = 0;
    int lastPercent = -1;
    for (;;) {
      std::vector<uint8_t> word(4);
      ASSERT_EQ(platform::ReceiveSocket(client.socket(), word.data(), 4), 4);
      std::vector<uint8_t> message = word;
      message.resize(ReadLe32(word, 0));
      for (size_t have = 4; have < message.size();)
        have += static_cast<size_t>(platform::ReceiveSocket(client.socket(), message.data() + have,
                                                            static_cast<int32_t>(message.size() - have)));
      if (std::memcmp(message.data() + 4, "PRG", 3) != 0) {
        // Beyond the last debtor the window holds the one debtor ahead of the key.
        EXPECT_EQ(message.size(), 4u + 2 * 60 + 56);
        break;
      }
      ASSERT_EQ(message.size(), 120u);
      const int percent = std::atoi(std::string(message.begin() + 19, message.begin() + 23).c_str());
      EXPECT_GE(percent, lastPercent);
      lastPercent = percent;
      EXPECT_EQ(std::string(message.begin() + 56, message.begin() + 65), "Searching");
      ++frames;
    }
    EXPECT_GT(frames, 0);
  }
  RemoveFolder(folder);
}

}  // namespace
