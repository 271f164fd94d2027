/*
 * Fills the report programs' 1024-byte ring, then checks that one more byte, produced on a second
 * thread, waits until the first is consumed.
 */
#include "common/procon.h"
#include "platform/threads/thread.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(ProConReport, TheReportProgramsRingHolds1024Bytes) {
  ProCon* queue = CreateProCon();
  ASSERT_EQ(queue->ringSize, 1024);
  for (int i = 0; i < 1024; ++i) Produce(queue, static_cast<uint8_t>(i));
  auto producer = Thread::Start([queue]() -> uint32_t {
    Produce(queue, 7);
    return 0;
  });
  EXPECT_EQ(WaitFor(*producer, 100), kWaitTimeout);
  EXPECT_EQ(Consume(queue), 0);
  EXPECT_EQ(WaitFor(*producer, 10000), kWaitObject0);
  DeleteProCon(queue);
}
