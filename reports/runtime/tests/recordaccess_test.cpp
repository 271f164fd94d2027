// The record routines on both roads: directly on real sets in private folders (sizes,
// appends in both address units, rewrites and deletions), and through a stand-in server
// that records every request and answers what the test gives it (the request layout, replies
// shorter or longer than asked, scan batches).
#include "reports/runtime/recordaccess.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/tdp.h"
#include "platform/base/bytes.h"
#include "platform/sockets/socket.h"
#include "reports/runtime/globalframe.h"
#include "reports/runtime/recordserver.h"
#include "reports/runtime/tests/loopback.h"
#include "reports/runtime/tests/reportfolder.h"

using namespace dbfiles;
using namespace platform::bytes;

namespace {

// A record of the size with key type "09" and the text, body bytes 'b'.
std::vector<uint8_t> MakeRecord(int32_t size, const std::string& text) {
  std::vector<uint8_t> record(static_cast<size_t>(size), 'b');
  std::string key = "HJ0109" + text;
  // Pads with blanks, or cuts, to the full key width, because the copy below takes exactly
  // kKeySize bytes. The size must leave room for the key after kKeyOffset. The size word in front
  // of the key still holds 'b' bytes here.
  key.resize(kKeySize, ' ');
  std::memcpy(record.data() + kKeyOffset, key.data(), kKeySize);
  return record;
}

std::string KeyOf(const std::string& text) {
  std::string key = "HJ0109" + text;
  key.resize(kKeySize, ' ');
  return key;
}

uint32_t NextFree() {
  uint8_t admin[kAdminSize];
  // The admin record is read anew on each call, so the difference between two calls is what an
  // append added to the end pointer.
  ReadAdminRecord(ReportDatabase(), admin);
  return DBasePointer(admin);
}

using RecordAccessDeathTest = ReportFolder;

TEST_F(RecordAccessDeathTest, ABufferSizeOutside16To8192EndsTheReport) {
  OpenNew();
  std::vector<uint8_t> buffer(9000);
  // The nearest sizes outside the allowed range. Each call runs in a child process of the death
  // test, so the report here goes on to the valid sizes below.
  for (int32_t size : {15, 8193}) {
    EXPECT_EXIT(GetRecord(buffer.data(), kAdminSize, size), ::testing::ExitedWithCode(1),
                "Read - invalid record size " + std::to_string(size));
    EXPECT_EXIT(PutRecord(buffer.data(), kAdminSize, size), ::testing::ExitedWithCode(1),
                "Write - invalid record size " + std::to_string(size));
  }
  // The first record of a new set lands right after the admin record, so kAdminSize is its
  // address.
  AddRecord(MakeRecord(100, "A").data(), 100);
  GetRecord(buffer.data(), kAdminSize, 16);
  EXPECT_EQ(GetU32(buffer.data()), 100u);
  // Asking for far more than the record holds is allowed: bytes 0 to 99 are the record, and byte
  // 100 is still zero.
  GetRecord(buffer.data(), kAdminSize, 8192);
  EXPECT_EQ(buffer[99], 'b');
  EXPECT_EQ(buffer[100], 0);
}

TEST_F(ReportFolder, AnAddedRecordMovesTheEndByItsSizeInTheSetsUnitsAndIsIndexed) {
  struct Case {
    Variant variant;
    // How far the end pointer moves for 201 bytes. One variant counts in units of four bytes,
    // rounded up: 204 / 4 = 51. The other counts single bytes: 201.
    uint32_t moved;
  } cases[] = {{Variant::A34, 51}, {Variant::Acc, 201}};
  for (const Case& c : cases) {
    // The set must be closed before its files are removed and a set of the other variant is made
    // in the same folder.
    RtCloseDb();
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) std::filesystem::remove(entry);
    OpenNew(c.variant);
    const uint32_t before = NextFree();
    std::vector<uint8_t> record = MakeRecord(201, "NEW");
    AddRecord(record.data(), 201);
    EXPECT_EQ(NextFree() - before, c.moved);
    // The index holds the address in the set's own units, the same number the end pointer had
    // before the append.
    EXPECT_EQ(LookupKey(KeyOf("NEW").c_str()), before);
    std::vector<uint8_t> read(201);
    GetRecord(read.data(), before, 201);
    EXPECT_EQ(GetU32(read.data()), 201u);
    EXPECT_EQ(read[200], 'b');
  }
}

TEST_F(ReportFolder, WriteRecordByKeyAddsRewritesInPlaceOrMovesARecordOfAnotherSize) {
  OpenNew();
  std::vector<uint8_t> first = MakeRecord(200, "K");
  WriteRecordByKey(first.data(), 200);
  const uint32_t address = LookupKey(KeyOf("K").c_str());
  ASSERT_EQ(address, kAdminSize);

  std::vector<uint8_t> same = MakeRecord(200, "K");
  // Byte 150 lies behind the size word and the key, so the key still matches and only the contents
  // differ.
  same[150] = 's';
  WriteRecordByKey(same.data(), 200);
  EXPECT_EQ(LookupKey(KeyOf("K").c_str()), address);
  EXPECT_EQ(Raw(address + 150, 1), "s");

  // The end before the rewrite is where a record of a new size must go, since 300 bytes do not fit
  // the old place of 200.
  const uint32_t end = NextFree();
  std::vector<uint8_t> longer = MakeRecord(300, "K");
  WriteRecordByKey(longer.data(), 300);
  EXPECT_EQ(LookupKey(KeyOf("K").c_str()), end);
  EXPECT_EQ(Raw(address, 200), std::string("\xC8\0", 2) + std::string(198, '\0'));  // size kept, zeros
  EXPECT_EQ(NextFree(), end + 300);
}

TEST_F(ReportFolder, RemoveKeyDropsTheEntryAndZeroesTheRecordKeepingItsSize) {
  OpenNew();
  AddRecord(MakeRecord(120, "GONE").data(), 120);
  const uint32_t address = LookupKey(KeyOf("GONE").c_str());
  std::vector<uint8_t> buffer(120);
  // Reads the stored record first, because RemoveKey takes the key to drop from the buffer and not
  // from the address.
  GetRecord(buffer.data(), address, 120);
  RemoveKey(buffer.data(), address);
  EXPECT_EQ(LookupKey(KeyOf("GONE").c_str()), 0u);
  // 0x78 is 120: the size stays in the erased record, and the other 118 bytes are zero.
  EXPECT_EQ(Raw(address, 120), std::string("\x78\0", 2) + std::string(118, '\0'));
}

// A server on a loopback port for one connection: it keeps each request and answers with
// what the test's answer routine makes of it.
class StandInServer {
 public:
  using Answer = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request, size_t index)>;

  // Binding to port 0 lets the system choose a port, which getsockname reads back. Listening
  // starts before the thread does, so a client can connect as soon as the constructor returns.
  explicit StandInServer(Answer answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started in the body and not in the initializer list, so that lock_ and requests_, declared
    // after thread_, exist before Serve uses them.
    thread_ = std::thread([this] { Serve(); });
  }
  // The shutdowns wake a thread blocked in accept or recv, so that join can return. The listener
  // is closed after the join, so its number cannot be reused while Serve may still hold it.
  ~StandInServer() {
    shutdown(listener_, SHUT_RDWR);
    shutdown(client_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }
  // Returns a copy made under the lock, because the server thread may still be adding requests.
  std::vector<std::vector<uint8_t>> requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }

 private:
  static bool ReadAll(int fd, uint8_t* bytes, size_t count) {
    for (size_t got = 0; got < count;) {
      const ssize_t n = recv(fd, bytes + got, count - got, 0);
      // Zero means the peer has closed and a negative count is an error; either one ends the
      // connection. A short count just goes round again.
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }

  void Serve() {
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    client_ = client;
    for (;;) {
      std::vector<uint8_t> request(4);
      if (!ReadAll(client, request.data(), 4)) break;
      // The first word is the length of the whole request, itself included, so 4 bytes fewer are
      // still to be read.
      request.resize(GetU32(request.data()));
      if (!ReadAll(client, request.data() + 4, request.size() - 4)) break;
      size_t index;
      {
        std::lock_guard<std::mutex> hold(lock_);
        // Stored before the reply goes out, so once a record routine has its answer, requests()
        // already contains its request.
        requests_.push_back(request);
        index = requests_.size() - 1;
      }
      // Runs on the server thread and outside the lock. What a test's answer routine captures must
      // outlive the server.
      const std::vector<uint8_t> reply = answer_(request, index);
      // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE that
      // would end the test program.
      if (send(client, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) break;
    }
    close(client);
  }

  Answer answer_;
  int listener_ = -1;
  // Atomic because Serve sets it while the destructor reads it from the test's thread; -1 until a
  // client is accepted.
  std::atomic<int> client_{-1};
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::vector<uint8_t>> requests_;
};

// A reply: the request's header with the result at 18, then the data part whose length word
// says `claimed` (its own length when 0) followed by the bytes.
std::vector<uint8_t> Reply(const std::vector<uint8_t>& request, uint32_t result, const std::vector<uint8_t>& data,
                           uint32_t claimed = 0) {
  // Keeps the request's 26 header bytes, then makes room for the data part's length word at 26.
  std::vector<uint8_t> reply(request.begin(), request.begin() + 26);
  reply.resize(30);
  PutU32(reply.data() + 18, result);
  // The length word counts itself: 96 data bytes give 100 unless a claim replaces it.
  PutU32(reply.data() + 26, claimed != 0 ? claimed : static_cast<uint32_t>(4 + data.size()));
  reply.insert(reply.end(), data.begin(), data.end());
  // Written last, when the size is final. This total is true even when the claimed length is not,
  // so the client receives a complete reply with a misleading data part.
  PutU32(reply.data(), static_cast<uint32_t>(reply.size()));
  return reply;
}

// `count` scan entries from number `first` on: key "HJ0109" and the number, address 1000 + number.
std::vector<uint8_t> Entries(int32_t first, int32_t count) {
  std::vector<uint8_t> data;
  for (int32_t i = first; i < first + count; ++i) {
    // Adding 100000 keeps the numbers at six digits, so the keys sort in number order. Entry 0 has
    // the key "HJ0109100000" and the address 1000.
    std::string key = KeyOf(std::to_string(100000 + i));
    data.insert(data.end(), key.begin(), key.end());
    // Low byte first. With the four zero bytes after it an entry takes 56 + 4 + 4 = 64 bytes.
    for (int b = 0; b < 4; ++b) data.push_back(static_cast<uint8_t>((1000 + i) >> (8 * b)));
    data.insert(data.end(), 4, 0);
  }
  return data;
}

class ServerRecordsTest : public ::testing::Test {
 protected:
  void Connect(StandInServer& server) {
    TdpStartup();
    socket_ = platform::ConnectTcp("127.0.0.1", server.port(), 10000);
    ASSERT_NE(socket_, platform::kInvalidSocket);
    SetTdpClientSocket(socket_);
    // From here on the record routines use the socket, so it is set last, after the connection is
    // known to be good.
    Globals().serverRecords = 'Y';
  }
  void Disconnect() {
    Globals().serverRecords = 0;
    SetTdpClientSocket(0);
    if (socket_ != platform::kInvalidSocket) platform::CloseSocket(socket_);
    socket_ = platform::kInvalidSocket;
  }
  void TearDown() override { Disconnect(); }

  // The keys and addresses a scan delivered, in order.
  static std::vector<std::pair<std::string, uint32_t>>& Delivered() {
    static std::vector<std::pair<std::string, uint32_t>> delivered;
    return delivered;
  }
  // A static function has no fixture object to write to, so it collects in the shared list.
  // Returning 0 lets the scan go on.
  static int32_t Deliver(uint8_t* key, uint32_t address, int32_t, uint32_t) {
    Delivered().emplace_back(std::string(reinterpret_cast<char*>(key), kKeySize), address);
    return 0;
  }

  platform::Socket socket_ = platform::kInvalidSocket;
};

std::string Text(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
  return std::string(reinterpret_cast<const char*>(bytes.data()) + at, count);
}

TEST_F(ServerRecordsTest, ReadAndFindRequestsCarryTheReportsHeaderAndABlankPaddedKey) {
  std::vector<uint8_t> record = MakeRecord(338, "R");
  StandInServer server([&](const std::vector<uint8_t>& request, size_t) {
    // The record is stored without its size word, so the reply puts the true size in. The data
    // goes out from byte 4, and the claimed 338 stands in the place of the size word.
    std::vector<uint8_t> stored = record;
    PutU32(stored.data(), 338);
    return Reply(request, GetU32(request.data() + 18), std::vector<uint8_t>(stored.begin() + 4, stored.end()), 338);
  });
  Connect(server);
  std::vector<uint8_t> buffer(338);
  GetRecord(buffer.data(), 4096, 338);
  LookupKey("HJ0109ABCDEFGHIJ");

  const std::vector<std::vector<uint8_t>> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::vector<uint8_t>& read = requests[0];
  // A read carries no data: 26 header bytes and a length word that counts only its own 4.
  EXPECT_EQ(read.size(), 30u);
  EXPECT_EQ(GetU32(read.data()), 30u);
  EXPECT_EQ(Text(read, 4, 7), "02WXX00");
  EXPECT_EQ(read[11], 3);
  EXPECT_EQ(Text(read, 12, 2), "  ");
  EXPECT_EQ(GetU32(read.data() + 14), 0u);
  EXPECT_EQ(GetU32(read.data() + 18), 4096u);
  EXPECT_EQ(GetU32(read.data() + 22), 338u);
  EXPECT_EQ(GetU32(read.data() + 26), 4u);
  EXPECT_EQ(GetU32(buffer.data()), 338u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 4, buffer.end()), std::vector<uint8_t>(record.begin() + 4, record.end()));

  const std::vector<uint8_t>& find = requests[1];
  // 26 header bytes, a length word of 4 and a key of 56. The length word below says 60, as it
  // counts itself.
  EXPECT_EQ(find.size(), 86u);
  EXPECT_EQ(find[11], 8);
  EXPECT_EQ(GetU32(find.data() + 22), 0u);
  EXPECT_EQ(GetU32(find.data() + 26), 60u);
  EXPECT_EQ(Text(find, 30, 56), "HJ0109ABCDEFGHIJ" + std::string(40, ' '));
}

TEST_F(ServerRecordsTest, ARecordIsCopiedOnlyAsFarAsTheReplyHoldsIt) {
  // The reply holds 100 bytes of the record but claims 338.
  StandInServer server([](const std::vector<uint8_t>& request, size_t) {
    // With the length word in front these 96 bytes make 100 of the record, so byte 99 is the last
    // one held.
    std::vector<uint8_t> body(96, 'r');
    return Reply(request, 0, body, 338);
  });
  Connect(server);
  // The 0xEE filling tells bytes that were zeroed from bytes that were never touched.
  std::vector<uint8_t> buffer(338, 0xEE);
  GetRecord(buffer.data(), 4096, 338);
  // The size is the claimed one, although only 100 bytes came.
  EXPECT_EQ(GetU32(buffer.data()), 338u);
  EXPECT_EQ(buffer[99], 'r');
  EXPECT_TRUE(std::all_of(buffer.begin() + 100, buffer.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ServerRecordsTest, WritesAddsAndDeletionsSendTheRecordOrKeyAsLaidOut) {
  StandInServer server([](const std::vector<uint8_t>& request, size_t) { return Reply(request, 0, {}); });
  Connect(server);
  std::vector<uint8_t> record = MakeRecord(200, "W");
  PutRecord(record.data(), 5000, 200);
  AddRecord(record.data(), 200);
  // RemoveKey gets the record with its size in place, as a read would have left it; the last
  // request below has that size.
  PutU32(record.data(), 200);
  RemoveKey(record.data(), 5000);

  const std::vector<std::vector<uint8_t>> requests = server.requests();
  // Three calls and four requests, as RemoveKey sends two: code 9 drops the key, then code 2
  // overwrites the record. The record's size word doubles as the length word of the data part, so
  // a write takes 26 + 200 = 226 bytes.
  ASSERT_EQ(requests.size(), 4u);
  struct Case {
    uint8_t code;
    uint32_t address;
    uint32_t total;
  } cases[] = {{2, 5000, 226}, {1, 0, 226}, {9, 5000, 86}, {2, 5000, 226}};
  for (size_t i = 0; i < 4; ++i) {
    const std::vector<uint8_t>& request = requests[i];
    EXPECT_EQ(request[11], cases[i].code) << i;
    EXPECT_EQ(GetU32(request.data() + 18), cases[i].address) << i;
    EXPECT_EQ(request.size(), cases[i].total) << i;
  }
  EXPECT_EQ(GetU32(requests[0].data() + 26), 200u);
  EXPECT_EQ(Text(requests[0], 30, 56), KeyOf("W"));
  EXPECT_EQ(Text(requests[2], 30, 56), KeyOf("W"));
  // After the deletion the record is written back with its size and zero contents.
  EXPECT_EQ(Text(requests[3], 30, 196), std::string(196, '\0'));
}

// A full batch of 512 delivers 511 entries and holds the last back as the start of the next
// request, so 511 + 511 + 3 = 1025. A claim of 600 counts as no more than the reply holds: with
// 512 entries it is a full batch and a second request follows, with 3 it is a short one and ends
// the scan.
TEST_F(ServerRecordsTest, AScanDeliversFullBatchesLessTheEntryItResumesAt) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, int32_t>> replies;  // (claimed count, entries held)
    size_t delivered;
    size_t requests;
  } cases[] = {
      {"512, 512 and 3", {{512, 512}, {512, 512}, {3, 3}}, 1025, 3},
      {"none", {{0, 0}}, 0, 1},
      {"claims 600", {{600, 512}, {0, 0}}, 511, 2},
      {"claims 600, holds 3", {{600, 3}}, 3, 1},
  };
  for (const Case& c : cases) {
    // The list is static and would otherwise still hold the previous case's entries.
    Delivered().clear();
    // This counter and the list after it are declared before the server, because its thread uses
    // them until the destructor has joined it.
    int32_t first = 0;
    std::vector<int32_t> firsts;
    StandInServer server([&](const std::vector<uint8_t>& request, size_t index) {
      // Requests beyond the listed replies get an empty batch, so a scan that asks too often ends
      // and fails on the request count.
      const auto [claimed, held] = index < c.replies.size() ? c.replies[index] : std::pair<uint32_t, int32_t>{0, 0};
      firsts.push_back(first);
      const std::vector<uint8_t> entries = Entries(first, held);
      // After a full batch the next one starts with the entry held back, so the batches begin at
      // 0, 511 and 1022.
      first += held == 512 ? 511 : held;
      return Reply(request, claimed, entries);
    });
    Connect(server);
    ScanKeyRange("HJ0109", "HJ0109zz", Deliver);
    const std::vector<std::vector<uint8_t>> requests = server.requests();
    // Closes this case's connection, as the next round connects to a server of its own.
    Disconnect();
    EXPECT_EQ(Delivered().size(), c.delivered) << c.name;
    ASSERT_EQ(requests.size(), c.requests) << c.name;
    for (size_t i = 0; i < Delivered().size(); ++i) {
      // Number and position agree right through, which shows that the entry at a batch border is
      // neither lost nor delivered twice.
      EXPECT_EQ(Delivered()[i].first, KeyOf(std::to_string(100000 + i))) << c.name << " " << i;
      EXPECT_EQ(Delivered()[i].second, 1000 + i) << c.name << " " << i;
    }
    for (size_t i = 0; i < requests.size(); ++i) {
      const std::vector<uint8_t>& request = requests[i];
      // 26 header bytes and a data part of 116: the length word of 4 and two keys of 56, the start
      // at 30 and the end at 86.
      EXPECT_EQ(request.size(), 142u);
      EXPECT_EQ(request[11], 11);
      EXPECT_EQ(GetU32(request.data() + 26), 116u);
      EXPECT_EQ(Text(request, 86, 56), "HJ0109zz" + std::string(48, ' '));
      // Each batch after the first resumes at the entry the one before held back.
      const std::string from = i == 0 ? "HJ0109" + std::string(50, ' ') : KeyOf(std::to_string(100000 + firsts[i]));
      EXPECT_EQ(Text(request, 30, 56), from) << c.name << " " << i;
      // The first request has no address; later ones carry that of the entry they resume at, such
      // as 1511 for entry 511.
      EXPECT_EQ(GetU32(request.data() + 18), i == 0 ? 0u : 1000u + static_cast<uint32_t>(firsts[i])) << c.name;
    }
  }
}

}  // namespace
