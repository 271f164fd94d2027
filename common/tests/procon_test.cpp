/*
 * Exercises the byte queue that passes data between a producer and a consumer: blocking when full,
 * order across the wrap, the running count of newlines, integers and the fatal null cases. Where a
 * second thread produces, the test waits for it to end before deleting the queue, because the
 * thread works on the same raw pointer. PeekP takes no queue and looks at the global
 * ClientDataQueue, so its test sets and clears that global.
 */
#include "common/procon.h"
#include "platform/threads/thread.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace platform;

TEST(ProCon, AFullRingBlocksTheProducerUntilAByteIsTaken) {
  ProCon* queue = CreateProCon();
  ASSERT_EQ(queue->ringSize, 10240);
  for (int i = 0; i < 10240; ++i) Produce(queue, static_cast<uint8_t>(i));
  EXPECT_EQ(queue->count, 10240);
  // Produced on its own thread because the call blocks: on this thread nothing would be left to
  // consume a byte and the test would hang.
  auto producer = Thread::Start([queue]() -> uint32_t {
    Produce(queue, 0xAB);
    return 0;
  });
  EXPECT_EQ(WaitFor(*producer, 100), kWaitTimeout);
  EXPECT_EQ(Consume(queue), 0);
  EXPECT_EQ(WaitFor(*producer, 10000), kWaitObject0);
  // After the wrap the bytes still come out in the order produced.
  for (int i = 1; i < 10240; ++i) ASSERT_EQ(Consume(queue), static_cast<uint8_t>(i)) << i;
  // This byte could enter only after byte 0 had left, so it comes out last.
  EXPECT_EQ(Consume(queue), 0xAB);
  EXPECT_EQ(queue->count, 0);
  DeleteProCon(queue);
}

TEST(ProCon, AMillionBytesPassBetweenThreadsInOrderWithTheNewlinesCounted) {
  ProCon* queue = CreateProCon();
  constexpr int kBytes = 1000000;
  // A pure function of the index, so both threads know each byte without sharing data: 0 and 13
  // give a newline, 1 gives 7.
  auto byteAt = [](int i) { return static_cast<uint8_t>(i % 13 == 0 ? 10 : (i * 7) % 251); };
  auto producer = Thread::Start([&]() -> uint32_t {
    for (int i = 0; i < kBytes; ++i) Produce(queue, byteAt(i));
    return 0;
  });
  int wrong = 0;
  for (int i = 0; i < kBytes; ++i) {
    if (Consume(queue) != byteAt(i)) ++wrong;
  }
  EXPECT_EQ(WaitFor(*producer, 10000), kWaitObject0);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(queue->count, 0);
  EXPECT_EQ(queue->newlineCount, 0);
  for (uint8_t b : {'a', '\n', 'b', '\n'}) Produce(queue, b);
  EXPECT_EQ(queue->newlineCount, 2);
  // Takes 'a' and the first newline, so the count falls from 2 to 1.
  Consume(queue);
  Consume(queue);
  EXPECT_EQ(queue->newlineCount, 1);
  DeleteProCon(queue);
}

TEST(ProCon, IntegersTravelLowByteFirst) {
  ProCon* queue = CreateProCon();
  ProduceInt(queue, 0x01020304);
  EXPECT_EQ(Consume(queue), 4);
  EXPECT_EQ(Consume(queue), 3);
  EXPECT_EQ(Consume(queue), 2);
  EXPECT_EQ(Consume(queue), 1);
  ProduceInt(queue, -2);
  EXPECT_EQ(ConsumeInt(queue), -2);
  DeleteProCon(queue);
}

TEST(ProCon, PeekPSeesOnlyAWholeValueOfTheClientQueue) {
  // The exit happens in the child process of the death test, so this process goes on.
  EXPECT_EXIT(PeekP(), ::testing::ExitedWithCode(1), "PeekP with NULL PROCON");
  ClientDataQueue = CreateProCon();
  EXPECT_FALSE(PeekP());
  // A whole value is four bytes; three are not enough.
  for (int i = 0; i < 3; ++i) Produce(ClientDataQueue, 1);
  EXPECT_FALSE(PeekP());
  Produce(ClientDataQueue, 1);
  EXPECT_TRUE(PeekP());
  DeleteProCon(ClientDataQueue);
  ClientDataQueue = nullptr;
}

TEST(ProCon, NullQueuesAreFatal) {
  EXPECT_EXIT(Produce(nullptr, 1), ::testing::ExitedWithCode(1), "Produce with NULL PROCON");
  EXPECT_EXIT(Consume(nullptr), ::testing::ExitedWithCode(1), "Consume with NULL PROCON");
}

TEST(ProCon, CopyBytesCopiesForwardAndNothingForNoLength) {
  char buffer[] = "abcdef";
  CopyBytes(buffer + 1, buffer, 4);  // forward, one at a time: the first byte repeats
  EXPECT_STREQ(buffer, "aaaaaf");
  CopyBytes(buffer, "zz", 0);
  CopyBytes(buffer, "zz", -3);
  EXPECT_STREQ(buffer, "aaaaaf");
}
