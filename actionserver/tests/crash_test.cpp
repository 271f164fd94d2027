// The action server killed by SIGKILL while clients write records (new ones, rewrites
// shorter, longer and of the same size, deletions): after every kill the independent
// checker passes on the files exactly as the kill left them, and every write the server
// acknowledged is there when the set is opened again. A write in flight at the kill may
// be there or not. The same for the client's other writes: notes, report run numbers and
// transfers into work/scans. And the server and another program rewriting the same records
// at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "actionserver/tests/serverfixture.h"
#include "common/dbfiles/database.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

namespace {

constexpr uint8_t kNew = 1, kWrite = 2, kFind = 8, kDelete = 9;

// A client that speaks the requests itself, so that a server killed mid-request is an
// answer (none) instead of the end of the test.
class RawClient {
 public:
  explicit RawClient(uint16_t port) : socket_(platform::ConnectTcp("127.0.0.1", port, 10000)) {}
  ~RawClient() { platform::CloseSocket(socket_); }

  std::optional<std::vector<uint8_t>> Transact(std::vector<uint8_t> request) {
    PutU32(request.data(), static_cast<uint32_t>(request.size()));
    for (size_t sent = 0; sent < request.size();) {
      const int32_t n = platform::SendSocket(socket_, request.data() + sent, static_cast<int32_t>(request.size() - sent));
      if (n <= 0) return std::nullopt;
      sent += static_cast<size_t>(n);
    }
    std::vector<uint8_t> reply(4);
    if (!Receive(reply.data(), 4)) return std::nullopt;
    reply.resize(std::max<uint32_t>(GetU32(reply.data()), 4));
    if (!Receive(reply.data() + 4, reply.size() - 4)) return std::nullopt;
    return reply;
  }

  // A request of the code with the body after it: the status word of the reply ("ACK ",
  // "NAK "), or none when the server went away first.
  std::optional<std::string> Status(const std::string& code, const std::string& body) {
    const std::string text = "0000" + code + body;
    const auto reply = Transact(std::vector<uint8_t>(text.begin(), text.end()));
    if (!reply || reply->size() < 8) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(reply->data() + 4), 4);
  }

  // "06": the run number given, or none.
  std::optional<int> RunNumber() {
    std::string text = "0000" "06Reports_Debtors";
    text.resize(186, '\0');
    std::memcpy(text.data() + 150, "0000", 4);
    const auto reply = Transact(std::vector<uint8_t>(text.begin(), text.end()));
    if (!reply || reply->size() != 186) return std::nullopt;
    return std::atoi(reinterpret_cast<const char*>(reply->data() + 150));
  }

  bool SignOn() {
    const std::string text = "0000" "01WS1SO0000000000MANAGER manager";
    const auto reply = Transact(std::vector<uint8_t>(text.begin(), text.end()));
    return reply && reply->size() > 8 && std::memcmp(reply->data() + 4, "ACK ", 4) == 0;
  }

  // "02": the answered address, or none when the server went away first.
  std::optional<uint32_t> Record(uint8_t code, uint32_t address, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> request = {0, 0, 0, 0, '0', '2', 'W', 'S', 0, '0', '0', code, 0, 0};
    request.resize(26, 0);
    PutU32(request.data() + 18, address);
    PutU32(request.data() + 22, 4);
    request.insert(request.end(), data.begin(), data.end());
    const auto reply = Transact(request);
    if (!reply || reply->size() < 22) return std::nullopt;
    return GetU32(reply->data() + 18);
  }

 private:
  bool Receive(uint8_t* bytes, size_t length) {
    for (size_t have = 0; have < length;) {
      const int32_t n = platform::ReceiveSocket(socket_, bytes + have, static_cast<int32_t>(length - have));
      if (n <= 0) return false;
      have += static_cast<size_t>(n);
    }
    return true;
  }

  platform::Socket socket_;
};

// What a key holds: nothing, or the record as stored (from its size word on, the checksum
// left 0).
using Stored = std::optional<std::vector<uint8_t>>;

struct KeyHistory {
  uint32_t address = 0;
  Stored acknowledged;
  std::optional<Stored> inFlight;  // the outcome of a write the kill may have cut short
};

std::vector<uint8_t> Version(const std::string& key, uint32_t size, uint32_t version) {
  std::vector<uint8_t> record = SampleRecord(key, size);
  for (uint32_t i = 60; i < size; ++i) record[i] = static_cast<uint8_t>(version + i);
  return record;
}

// One client's writes over its own keys until the server goes away. signedOn counts the
// clients ready to write.
void WriteUntilKilled(uint16_t port, const std::string& prefix, unsigned seed, std::map<std::string, KeyHistory>& keys,
                      std::atomic<int>& signedOn, std::atomic<long>& acknowledged) {
  RawClient client(port);
  const bool ready = client.SignOn();
  ++signedOn;
  if (!ready) return;
  std::mt19937 random(seed);
  for (uint32_t version = 1;; ++version) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%02u", prefix.c_str(), static_cast<unsigned>(random() % 12));
    const std::string key = SampleKey("ZK", text);
    KeyHistory& history = keys[key];
    const uint32_t size = 60 + static_cast<uint32_t>(random() % 400);
    std::vector<uint8_t> record = Version(key, size, version);
    std::optional<uint32_t> answer;
    if (!history.acknowledged) {
      history.inFlight = record;
      answer = client.Record(kNew, 0, record);
    } else if (random() % 5 == 0) {
      history.inFlight = Stored();
      std::vector<uint8_t> keyPart = {60, 0, 0, 0};
      keyPart.insert(keyPart.end(), key.begin(), key.end());
      answer = client.Record(kDelete, history.address, keyPart);
    } else {
      // A record that fits the stored size is written in place, padded to it.
      const std::vector<uint8_t>& old = *history.acknowledged;
      std::vector<uint8_t> stored = record;
      if (size <= old.size()) {
        stored.resize(old.size(), 0);
        PutU16(stored.data(), static_cast<uint16_t>(old.size()));
      }
      history.inFlight = stored;
      answer = client.Record(kWrite, history.address, record);
    }
    if (!answer) return;
    ASSERT_NE(*answer, 0u) << key << " refused";
    history.address = *answer;
    history.acknowledged = *history.inFlight;
    if (!history.acknowledged) history.address = 0;
    history.inFlight.reset();
    ++acknowledged;
  }
}

// What the index finds for the key in the set as it opens; a key indexed twice is a fault.
Stored Found(Database& db, const std::string& key) {
  uint8_t bytes[dbfiles::kKeySize + 1] = {};
  std::memcpy(bytes, key.data(), dbfiles::kKeySize);
  const uint32_t address = FirstEqual(db, bytes);
  if (address == 0) return std::nullopt;
  EXPECT_EQ(NextEqual(db, bytes, address), 0u) << key << " indexed twice";
  std::vector<uint8_t> record(dbfiles::kMaxRecordSize);
  EXPECT_TRUE(ReadDataRecord(db, record.data(), dbfiles::kMaxRecordSize, address)) << key;
  record.resize(GetU16(record.data()));
  record[2] = record[3] = 0;
  return record;
}

int KillCount() {
  const char* text = std::getenv("TARVO_SERVER_KILLS");
  return text != nullptr ? std::atoi(text) : 3;
}

TEST(ActionServerCrashTest, KilledWhileClientsWriteItLosesNoAcknowledgedWrite) {
  const std::string folder = MakeTemporaryFolder();
  const std::string company = MakeSampleCompany(folder);
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  constexpr int kClients = 4;
  std::vector<std::map<std::string, KeyHistory>> all;
  std::atomic<long> writes{0};
  const int kills = KillCount();
  for (int kill = 1; kill <= kills; ++kill) {
    const std::string where = "kill " + std::to_string(kill) + " of " + std::to_string(kills) + ", seed " +
                              std::to_string(seed);
    std::vector<std::map<std::string, KeyHistory>> keys(kClients);
    {
      ServerProcess server(company);
      std::vector<std::thread> clients;
      std::atomic<int> signedOn{0};
      for (int c = 0; c < kClients; ++c) {
        const std::string prefix = "R" + std::to_string(kill) + "C" + std::to_string(c) + "K";
        clients.emplace_back(WriteUntilKilled, server.port(), prefix, static_cast<unsigned>(random()), std::ref(keys[c]),
                             std::ref(signedOn), std::ref(writes));
      }
      // The kill comes at a random moment once the writes are under way.
      const long before = writes;
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while ((signedOn < kClients || writes == before) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1000));
      server.Kill();
      for (std::thread& t : clients) t.join();
    }
    const std::string check = CheckDatabase(company);
    ASSERT_EQ(check.substr(0, 4), "ok: ") << where << "\n" << check;
    all.insert(all.end(), keys.begin(), keys.end());
    // Every key of every run so far: later runs must not have disturbed earlier keys.
    Database db;
    ASSERT_EQ(OpenDatabase(db, company), "");
    int acknowledged = 0;
    for (auto& client : all) {
      for (auto& [key, history] : client) {
        const Stored found = Found(db, key);
        const bool asAcknowledged = found == history.acknowledged;
        const bool asInFlight = history.inFlight && found == *history.inFlight;
        EXPECT_TRUE(asAcknowledged || asInFlight) << where << ": " << key;
        // What the reopened set holds is what the server acknowledges from now on.
        if (asInFlight) history.acknowledged = found;
        history.inFlight.reset();
        acknowledged += history.acknowledged.has_value();
      }
    }
    CloseDatabase(db);
    EXPECT_GT(acknowledged, 0) << where;
  }
  std::printf("%d kills, %ld acknowledged writes\n", kills, writes.load());
  RemoveFolder(folder);
}

// The server for one client and another program rewrite the same records at once, each
// at least 1,000 times, moving them longer and writing them shorter in place: the checker
// passes, every key keeps one record, and each reads as the last write of one of the two.
TEST(ActionServerConcurrencyTest, TheServerAndAnotherProgramRewriteTheSameRecords) {
  constexpr int kRecords = 10;
  constexpr int kRounds = 100;
  const std::string folder = MakeTemporaryFolder();
  const std::string company = MakeSampleCompany(folder);
  const std::string stop = folder + "/stop";
  const std::string rounds = folder + "/rounds.txt";
  {
    ServerProcess server(company);
    RawClient client(server.port());
    ASSERT_TRUE(client.SignOn());
    std::vector<std::string> keys;
    for (int k = 0; k < kRecords; ++k) {
      char text[16];
      std::snprintf(text, sizeof text, "%03d", k);
      keys.push_back(SampleKey("ZR", text));
      ASSERT_NE(client.Record(kNew, 0, SampleRecord(keys.back(), 60)).value_or(0), 0u);
    }
    // The other program goes on until the server's rewrites are over.
    const std::string helper = std::string(std::getenv("TARVO_TEST_BIN")) + "/dbrewrite \"" + company + "\" " +
                               std::to_string(kRecords) + " " + std::to_string(kRounds) + " \"" + stop + "\" > \"" +
                               rounds + "\"";
    int helperResult = -1;
    std::thread other([&] { helperResult = std::system(helper.c_str()); });
    for (int round = 0; round < kRounds; ++round) {
      for (const std::string& key : keys) {
        std::vector<uint8_t> record = SampleRecord(key, round % 2 == 0 ? 260 : 100);
        const std::string tag = "S" + std::to_string(round);
        std::memcpy(record.data() + 60, tag.c_str(), tag.size() + 1);
        std::vector<uint8_t> keyPart = {60, 0, 0, 0};
        keyPart.insert(keyPart.end(), key.begin(), key.end());
        // The other program may move the record between the find and the write (the write
        // to its old place is refused), and a find, which reads without the database lock,
        // may miss the record while the other program is in the middle of moving it: both
        // are tried again.
        for (int attempt = 0;; ++attempt) {
          ASSERT_LT(attempt, 1000) << key;
          const uint32_t address = client.Record(kFind, 0, keyPart).value_or(0);
          if (address != 0 && client.Record(kWrite, address, record).value_or(0) != 0) break;
        }
      }
    }
    std::fclose(std::fopen(stop.c_str(), "w"));
    other.join();
    ASSERT_EQ(helperResult, 0);
  }
  const std::string check = CheckDatabase(company);
  EXPECT_EQ(check.substr(0, 3), "ok:") << check;
  std::FILE* out = std::fopen(rounds.c_str(), "r");
  int lastRound = -1;
  ASSERT_TRUE(out != nullptr && std::fscanf(out, "%d", &lastRound) == 1);
  std::fclose(out);
  EXPECT_GE(lastRound, kRounds - 1);
  Database db;
  ASSERT_EQ(OpenDatabase(db, company), "");
  std::memcpy(db.entity, "HJ01", 4);
  std::vector<uint8_t> record(dbfiles::kMaxRecordSize);
  for (int k = 0; k < kRecords; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", k);
    uint8_t key[dbfiles::kKeySize + 1];
    MakeKey(db, key, "ZR", text);
    const uint32_t address = FirstEqual(db, key);
    ASSERT_NE(address, 0u) << text;
    EXPECT_EQ(NextEqual(db, key, address), 0u) << text << " has a second entry";
    ASSERT_TRUE(ReadDataRecord(db, record.data(), dbfiles::kMaxRecordSize, address));
    const std::string tag(reinterpret_cast<const char*>(record.data() + 60));
    EXPECT_TRUE(tag == "S" + std::to_string(kRounds - 1) || tag == "P" + std::to_string(lastRound)) << text << " " << tag;
  }
  CloseDatabase(db);
  RemoveFolder(folder);
}

// The header of "11", "12" and "13" and the data part's length word, then the data.
std::string TransferBody(const std::string& data) {
  std::string body = std::string(8, ' ') + std::string(12, '\0');
  uint8_t length[4];
  PutU32(length, static_cast<uint32_t>(data.size() + 4));
  return body + std::string(reinterpret_cast<const char*>(length), 4) + data;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ClientWrites {
  std::vector<std::string> notes;                 // acknowledged note texts
  std::vector<int> runs;                          // run numbers given
  std::map<std::string, std::string> scans;       // acknowledged transfers: name -> bytes
};

// Notes, run numbers and transfers, one after the other, until the server goes away.
void SendUntilKilled(uint16_t port, const std::string& prefix, ClientWrites& writes, std::atomic<int>& signedOn,
                     std::atomic<long>& acknowledged) {
  RawClient client(port);
  const bool ready = client.SignOn();
  ++signedOn;
  if (!ready) return;
  for (int n = 0;; ++n) {
    const std::string note = "07NT " + prefix + " note " + std::to_string(n);
    const auto noted = client.Status("", note);
    if (!noted) return;
    ASSERT_EQ(*noted, "ACK ");
    writes.notes.push_back(note);
    const auto run = client.RunNumber();
    if (!run) return;
    writes.runs.push_back(*run);
    const std::string name = prefix + "_" + std::to_string(n) + ".txt";
    const std::string pieces[] = {std::string(3000 + n % 7, 'a' + n % 26), "\r\n" + std::to_string(n)};
    if (client.Status("11", TransferBody("\\work\\scans\\" + name)) != "ACK ") return;
    for (const std::string& piece : pieces)
      if (client.Status("12", TransferBody(piece)) != "ACK ") return;
    if (client.Status("13", TransferBody("")) != "ACK ") return;
    writes.scans[name] = pieces[0] + pieces[1];
    acknowledged += 3;
  }
}

TEST(ActionServerCrashTest, KilledWhileClientsSendNotesRunsAndScansItLosesNoneAcknowledged) {
  const std::string folder = MakeTemporaryFolder();
  const std::string company = MakeSampleCompany(folder);
  std::mt19937 random(std::random_device{}());
  std::vector<ClientWrites> all;
  std::atomic<long> writes{0};
  const int kills = KillCount();
  for (int kill = 1; kill <= kills; ++kill) {
    ClientWrites these;
    {
      ServerProcess server(company);
      std::atomic<int> signedOn{0};
      std::thread client(SendUntilKilled, server.port(), "K" + std::to_string(kill), std::ref(these),
                         std::ref(signedOn), std::ref(writes));
      const long before = writes;
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while ((signedOn < 1 || writes == before) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 500));
      server.Kill();
      client.join();
    }
    all.push_back(these);
    const std::string where = "kill " + std::to_string(kill);
    const std::string notes = FileText(company + "/notes.txt");
    int lastRun = 0;
    for (const ClientWrites& w : all) {
      for (const std::string& note : w.notes) EXPECT_NE(notes.find(" MANAGER " + note + "\n"), std::string::npos) << where << note;
      for (int run : w.runs) {
        EXPECT_GT(run, lastRun) << where;
        lastRun = run;
      }
      for (const auto& [name, bytes] : w.scans) EXPECT_EQ(FileText(company + "/work/scans/" + name), bytes) << where << name;
    }
    // Whatever the kill cut short, the next run number is above every one given.
    ServerProcess server(company);
    RawClient client(server.port());
    ASSERT_TRUE(client.SignOn());
    const auto next = client.RunNumber();
    ASSERT_TRUE(next.has_value());
    EXPECT_GT(*next, lastRun) << where;
    all.push_back(ClientWrites{{}, {*next}, {}});
  }
  std::printf("%d kills, %ld acknowledged notes, runs and transfers\n", kills, writes.load());
  RemoveFolder(folder);
}

}  // namespace
