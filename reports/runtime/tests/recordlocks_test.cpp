// The record-lock table across processes: set-up, locking an address once, the hundred
// slots, the entries naming each report, and entries of killed processes freed.
#include "reports/runtime/recordlocks.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "common/dbfiles/tests/testsupport.h"
#include "platform/base/bytes.h"
#include "platform/desktop/shared_memory.h"
#include "reports/runtime/globalframe.h"

namespace {

// The 16-byte entry of a process in the table: its name, its id and 4 more characters.
std::string EntryOf(uint32_t pid) {
  // Opens the table by name on each call, so it shows what other processes see.
  std::unique_ptr<platform::SharedMemory> table = platform::SharedMemory::Open("tarvo_status");
  if (table == nullptr) return "no table";
  for (uint32_t n = 0; n < 100; ++n) {
    const uint8_t* entry = table->data() + 16 * n;
    // The process id stands at byte 8, between the 8 name characters and the last 4.
    if (platform::bytes::GetU32(entry + 8) == pid) {
      return std::string(reinterpret_cast<const char*>(entry), 8) + "|" + std::string(reinterpret_cast<const char*>(entry) + 12, 4);
    }
  }
  return "no entry";
}

TEST(RecordLocksDeathTest, LocksBeforeTheTableIsSetUpEndTheReport) {
  // This style runs the test program again for each child, so the child starts without a table.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LockRec(5000), ::testing::ExitedWithCode(1), "lockrec SystemStatus not set up");
  EXPECT_EXIT(UnlockRec(5000), ::testing::ExitedWithCode(1), "lockrec SystemStatus not set up");
}

TEST(RecordLocks, AnAddressIsLockedOnceAndTheTableHoldsAHundred) {
  SetParameterText("ABCDEFGH and more");
  CreateStatusBlock();
  // The first four parameter characters become the name, padded to eight, and the next four end
  // the entry.
  EXPECT_EQ(EntryOf(static_cast<uint32_t>(getpid())), "ABCD    |EFGH");
  EXPECT_EQ(LockRec(5000), 1);
  EXPECT_EQ(LockRec(5000), 0);
  EXPECT_EQ(RtLockRecord(5000, 80), 0);  // lock-table mode asks the table
  EXPECT_EQ(UnlockRec(5000), 1);
  EXPECT_EQ(UnlockRec(5000), 0);
  for (uint32_t address = 1; address <= 100; ++address) EXPECT_EQ(LockRec(address * 100), 1) << address;
  // Ends a child process, so the hundred locks stay for the checks below.
  EXPECT_EXIT(LockRec(999999), ::testing::ExitedWithCode(1), "Too many lockrecs");
  // An address already locked is found even in a full table and answers 0 instead of ending the
  // report.
  EXPECT_EQ(LockRec(100), 0);
  for (uint32_t address = 1; address <= 100; ++address) EXPECT_EQ(UnlockRec(address * 100), 1) << address;
}

TEST(RecordLocks, AnEntryOfAKilledProcessIsFreedByTheNextSetUp) {
  TempFolder folder;
  SetParameterText(" leading blank");
  CreateStatusBlock();
  // With a leading blank the name is "tarvo"; characters 5 to 8 of the text are still "ding".
  EXPECT_EQ(EntryOf(static_cast<uint32_t>(getpid())), "tarvo   |ding");
  const pid_t holder = StartProgram(TestProgram("statusholder"), {"QRSTUVWX", "7777"}, folder.path(), folder / "out");
  ASSERT_GT(holder, 0);
  // Waits up to 10 seconds, 500 times 20 ms, until the holder has its entry and its lock.
  for (int i = 0; i < 500 && ReadText(folder / "out") != "ready\n"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(ReadText(folder / "out"), "ready\n");
  EXPECT_EQ(EntryOf(static_cast<uint32_t>(holder)), "QRST    |UVWX");
  EXPECT_EQ(LockRec(7777), 0);
  // SIGKILL cannot be caught, so the holder has no chance to clear its entry.
  kill(holder, SIGKILL);
  WaitProgram(holder);
  EXPECT_EQ(EntryOf(static_cast<uint32_t>(holder)), "QRST    |UVWX");
  // Setting up again drops the dead process's entry and keeps this report's own.
  CreateStatusBlock();
  EXPECT_EQ(EntryOf(static_cast<uint32_t>(holder)), "no entry");
  EXPECT_EQ(EntryOf(static_cast<uint32_t>(getpid())), "tarvo   |ding");
}

}  // namespace
