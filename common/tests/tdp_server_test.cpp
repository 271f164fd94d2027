// Reassembly of queued chunks into whole messages per client, refusal of impossible length
// words, and server sends.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/memory.h"
#include "common/tdpserver.h"
#include "common/tdpsockets.h"
#include "common/tests/tdp_next_read.h"
#include "platform/base/bytes.h"

namespace {

std::string Message(size_t size, char fill) {
  std::string message(size, fill);
  platform::bytes::PutU32(reinterpret_cast<uint8_t*>(message.data()), static_cast<uint32_t>(size));
  return message;
}

void QueueChunk(int32_t socket, const std::string& bytes) {
  uint8_t* block = static_cast<uint8_t*>(Allocate(static_cast<int32_t>(bytes.size())));
  std::memcpy(block, bytes.data(), bytes.size());
  TdpQueueChunk(ClientDataQueue, socket, static_cast<int32_t>(bytes.size()), block);
}

class TdpServerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ClientDataQueue) ClientDataQueue = CreateProCon();
  }
};

TEST_F(TdpServerTest, ChunksComeOutAsWholeMessagesOfTheirOwnClients) {
  std::string big = Message(20000, 'b');
  QueueChunk(1001, big.substr(0, 8196));
  QueueChunk(1001, big.substr(8196, 8196));
  QueueChunk(1001, big.substr(16392));
  TdpRead first = NextTdpRead();
  EXPECT_EQ(first.socket, 1001);
  EXPECT_TRUE(first.message == big);

  std::string one = Message(10, '1');
  std::string two = Message(7, '2');
  QueueChunk(1002, one + two);
  EXPECT_EQ(NextTdpRead().message, one);
  EXPECT_EQ(NextTdpRead().message, two);

  std::string a = Message(300, 'a');
  std::string c = Message(500, 'c');
  QueueChunk(1003, a.substr(0, 100));
  QueueChunk(1004, c.substr(0, 2));
  QueueChunk(1003, a.substr(100, 100));
  QueueChunk(1004, c.substr(2));
  QueueChunk(1003, a.substr(200));
  TdpRead second = NextTdpRead();
  EXPECT_EQ(second.socket, 1004);
  EXPECT_EQ(second.message, c);
  TdpRead third = NextTdpRead();
  EXPECT_EQ(third.socket, 1003);
  EXPECT_EQ(third.message, a);
}

TEST_F(TdpServerTest, HalfAMessageThenACloseGivesTheClose) {
  QueueChunk(1005, Message(100, 'h').substr(0, 50));
  TdpQueueClose(ClientDataQueue, 1005);
  TdpRead out = NextTdpRead();
  EXPECT_EQ(out.socket, 1005);
  EXPECT_EQ(out.message, "");
  // The dropped half does not join the next connection that gets the same number.
  std::string fresh = Message(8, 'f');
  QueueChunk(1005, fresh);
  EXPECT_EQ(NextTdpRead().message, fresh);
}

// An impossible length word shuts the client's connection down (its peer sees the end),
// its bytes are dropped without allocating for them, and its close is what comes out.
TEST_F(TdpServerTest, AnImpossibleLengthWordShutsTheClientDown) {
  for (uint32_t word : {2u, 0x7FFFFFFFu}) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string bytes(12, 'z');
    platform::bytes::PutU32(reinterpret_cast<uint8_t*>(bytes.data()), word);
    QueueChunk(pair[0], bytes);
    QueueChunk(pair[0], Message(8, 'y'));
    TdpQueueClose(ClientDataQueue, pair[0]);
    std::string good = Message(6, 'g');
    QueueChunk(1006, good);
    TdpRead out = NextTdpRead();
    EXPECT_EQ(out.socket, pair[0]) << word;
    EXPECT_EQ(out.message, "") << word;
    out = NextTdpRead();
    EXPECT_EQ(out.socket, 1006) << word;
    EXPECT_EQ(out.message, good) << word;
    char byte;
    EXPECT_EQ(read(pair[1], &byte, 1), 0) << word;
    close(pair[0]);
    close(pair[1]);
  }
}

TEST(TdpServerSend, ASeventyThousandByteSendReachesThePeerWhole) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::string data(70000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
  std::string arrived;
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t got; arrived.size() < data.size() && (got = read(pair[1], chunk, sizeof chunk)) > 0;) {
      arrived.append(chunk, static_cast<size_t>(got));
    }
  });
  EXPECT_EQ(TdpServerSend(pair[0], data.data(), static_cast<int32_t>(data.size())), 0);
  reader.join();
  EXPECT_TRUE(arrived == data);
  close(pair[0]);
  close(pair[1]);
}

// A worker sending for a script keeps to its own connection: the script's number, closed
// meanwhile and given by the system to the next client, gets neither the worker's bytes nor
// its release.
TEST(TdpLendSocket, AWorkerNeverReachesTheNextClientOfTheNumber) {
  int first[2], next[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
  const int32_t number = first[0];
  TdpOwnAcceptedSocket(number);
  const int32_t lent = TdpLendSocket(number);
  ASSERT_GE(lent, 0);
  ASSERT_TRUE(TdpCloseSocket(number));
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, next), 0);
  ASSERT_EQ(next[0], number) << "the system hands out the lowest free number";
  TdpOwnAcceptedSocket(next[0]);

  EXPECT_EQ(TdpServerSend(lent, "late", 4), 0);
  TdpReturnSocket(number, lent);
  char bytes[8];
  EXPECT_EQ(read(first[1], bytes, sizeof bytes), 4);
  EXPECT_EQ(read(first[1], bytes, sizeof bytes), 0) << "the worker's connection ends";
  EXPECT_TRUE(TdpOwnsSocket(next[0])) << "the next client is not released";
  EXPECT_EQ(recv(next[1], bytes, sizeof bytes, MSG_DONTWAIT), -1) << "and gets nothing";
  EXPECT_EQ(TdpLendSocket(12345), -1) << "a number outside the table lends nothing";

  // Returned while the script still holds it, an accepted socket is released: shut down,
  // its number kept until its close record is read.
  const int32_t again = TdpLendSocket(next[0]);
  ASSERT_GE(again, 0);
  TdpReturnSocket(next[0], again);
  EXPECT_FALSE(TdpOwnsSocket(next[0]));
  EXPECT_EQ(read(next[1], bytes, sizeof bytes), 0);
  EXPECT_TRUE(TdpCloseSocket(next[0]));
  close(first[1]);
  close(next[1]);
}

}  // namespace
