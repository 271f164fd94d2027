/*
 * Checks atoms, shared memory, semaphores, mutexes and the clipboard through their public calls.
 * Where a holder has to die, a desktop_object_holder child takes the object, prints what it saw
 * and is killed, and this process then looks at what is left. Its "ready" line sets the order:
 * once that is read, the child has the object. Elsewhere two handles in this one process stand for
 * two holders.
 */
#include "platform/base/lasterror.h"
#include "platform/desktop/atoms.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/named_sync.h"
#include "platform/desktop/shared_memory.h"
#include "platform/testing/test_process.h"
#include "platform/threads/sync_objects.h"
#include "platform/threads/thread.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

using namespace platform;
using platform::testing::TestProcess;

// Initialised before main runs the tests, so the desktop is chosen before any of them makes a
// named object.
static const bool privateDesktop = platform::testing::UsePrivateDesktop();

TEST(Atoms, NamesAreSharedCaseInsensitiveAndNumberedFrom0xC000) {
  uint16_t exit = GlobalAddAtom("NrvActionExit");
  ASSERT_GE(exit, 0xC000);
  EXPECT_EQ(GlobalAddAtom("nrvactionexit"), exit);
  EXPECT_EQ(RegisterWindowMessage("NRVACTIONEXIT"), exit);
  // The spelling that came first is kept, whatever case later callers use.
  EXPECT_EQ(GlobalGetAtomName(exit), "NrvActionExit");
  EXPECT_EQ(GlobalFindAtom("NoSuchName"), 0);
  uint16_t other = GlobalAddAtom("Other");
  EXPECT_NE(other, exit);
  EXPECT_EQ(GlobalFindAtom("OTHER"), other);
  // The explicit length 6 keeps the NUL and the "in" after it; a plain literal would arrive as
  // just "nul".
  struct Bad {
    std::string name;
  } bad[] = {{""}, {std::string(256, 'x')}, {"two\nlines"}, {std::string("nul\0in", 6)}};
  for (const Bad& b : bad) {
    EXPECT_EQ(GlobalAddAtom(b.name), 0) << b.name.size();
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  }
}

TEST(SharedMemory, LivesWhileHeldAndStartsZeroedAfterTheLastHolderDies) {
  TestProcess a("desktop_object_holder", {"shm", "Block1", "4096", "hello from A"});
  EXPECT_EQ(a.ReadLine(), "existed 0");
  EXPECT_EQ(a.ReadLine(), "zero 1");
  // The child prints its "data" line, empty here, before it writes the text, so that line is
  // passed over. "ready" follows the write, so B is sure to find the text.
  ASSERT_EQ(a.ReadLineStartingWith("ready"), "ready");

  TestProcess b("desktop_object_holder", {"shm", "Block1", "4096"});
  EXPECT_EQ(b.ReadLine(), "existed 1");
  EXPECT_EQ(b.ReadLine(), "zero 0");
  EXPECT_EQ(b.ReadLine(), "data hello from A");
  ASSERT_EQ(b.ReadLineStartingWith("ready"), "ready");

  // A ends without any cleanup and B by end of input. Waiting for both matters: a holder still
  // alive would make the Create below open the old block.
  a.Kill();
  a.Wait();
  b.CloseInput();
  b.Wait();

  bool existed = true;
  auto block = SharedMemory::Create("Block1", 4096, &existed);
  ASSERT_TRUE(block);
  EXPECT_FALSE(existed);
  EXPECT_EQ(block->size(), 4096u);
  for (uint32_t i = 0; i < block->size(); ++i) ASSERT_EQ(block->data()[i], 0) << i;
}

TEST(SharedMemory, OpenNeedsAHolderAndFilesAreTheUsersAlone) {
  EXPECT_FALSE(SharedMemory::Open("Missing"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  bool existed = true;
  auto block = SharedMemory::Create("Mine/../x", 16, &existed);
  ASSERT_TRUE(block);
  EXPECT_FALSE(block->HeldByOthers());
  auto again = SharedMemory::Open("Mine/../x");
  ASSERT_TRUE(again);
  // A second handle counts as another holder even within the same process.
  EXPECT_TRUE(block->HeldByOthers());
  again->data()[3] = 7;
  EXPECT_EQ(block->data()[3], 7);
  // The block is made in whole pages, and each holder shares all of them.
  const auto page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  ASSERT_EQ(block->size(), page);
  ASSERT_EQ(again->size(), page);
  block->data()[page - 1] = 9;
  EXPECT_EQ(again->data()[page - 1], 9);
  struct stat st;
  // The slash and dots of the name are escaped, so it stays a single file in the desktop folder.
  ASSERT_EQ(stat((std::string(getenv("TARVO_DESKTOP")) + "/shm.Mine%2F%2E%2E%2Fx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  block.reset();
  EXPECT_FALSE(again->HeldByOthers());
  again.reset();
  EXPECT_FALSE(SharedMemory::Open("Mine/../x"));
  EXPECT_NE(stat((std::string(getenv("TARVO_DESKTOP")) + "/shm.Mine%2F%2E%2E%2Fx").c_str(), &st), 0);
  EXPECT_FALSE(SharedMemory::Create("Zero", 0, &existed));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST(NamedSemaphore, CountsAcrossHandlesWithMaximumAndTimedWait) {
  bool existed = true;
  auto sem = NamedSemaphore::Create("Q32INSTANCE", 1, 2, &existed);
  ASSERT_TRUE(sem);
  EXPECT_FALSE(existed);
  // The 0 and 9 are ignored because the semaphore exists: the wait below succeeds on the first
  // handle's initial 1, and the later Release(1) fails against its maximum of 2.
  auto other = NamedSemaphore::Create("Q32INSTANCE", 0, 9, &existed);
  ASSERT_TRUE(other);
  EXPECT_TRUE(existed);
  EXPECT_EQ(other->Wait(0), kWaitObject0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sem->Wait(30), kWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  int32_t previous = -1;
  EXPECT_TRUE(sem->Release(2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(other->Release(1));
  EXPECT_EQ(GetLastError(), kErrorTooManyPosts);
  EXPECT_EQ(other->Count(), 2) << "both handles read the one count, at its maximum";
  EXPECT_EQ(sem->Count(), 2);

  // Takes both units, so the waiter can only get the one released below, whether it starts waiting
  // before or after that release.
  EXPECT_EQ(other->Wait(0), kWaitObject0);
  EXPECT_EQ(other->Wait(0), kWaitObject0);
  auto waiter = Thread::Start([&]() -> uint32_t { return other->Wait(10000); });
  EXPECT_TRUE(sem->Release(1));
  EXPECT_EQ(WaitFor(*waiter, 10000), kWaitObject0);
  EXPECT_EQ(waiter->ExitCode(), kWaitObject0);
  EXPECT_FALSE(NamedSemaphore::Create("Bad", 3, 2, &existed));
}

TEST(NamedMutex, OwnerKilledLeavesItAbandoned) {
  TestProcess holder("desktop_object_holder", {"mutex", "PasteLock"});
  ASSERT_EQ(holder.ReadLine(), "owned 0");
  ASSERT_EQ(holder.ReadLine(), "ready");
  auto mutex = NamedMutex::Open("PasteLock");
  ASSERT_TRUE(mutex);
  EXPECT_EQ(mutex->Wait(20), kWaitTimeout);
  EXPECT_FALSE(mutex->Release());
  EXPECT_EQ(GetLastError(), kErrorNotOwner);
  holder.Kill();
  holder.Wait();
  EXPECT_EQ(mutex->Wait(5000), kWaitAbandoned0);
  EXPECT_EQ(mutex->Wait(0), kWaitObject0);  // recursive for its owner
  // The depth is 2 here: the first release lowers it to 1, the second frees the mutex, and the
  // third finds no owner and fails.
  EXPECT_TRUE(mutex->Release());
  EXPECT_TRUE(mutex->Release());
  EXPECT_FALSE(mutex->Release());
}

TEST(Clipboard, TextPutThereIsReadBackUntilReplacedAndOnlyInItsFormat) {
  EXPECT_FALSE(GetClipboardData(CF_TEXT).has_value());
  // The length 12 takes in the NUL and the "x" behind it, so text cut at the NUL would fail the
  // comparison.
  ASSERT_TRUE(SetClipboardData(CF_TEXT, std::string("Net amount\0x", 12)));
  EXPECT_EQ(GetClipboardData(CF_TEXT), std::string("Net amount\0x", 12));
  EXPECT_FALSE(GetClipboardData(2).has_value());
  ASSERT_TRUE(SetClipboardData(CF_TEXT, "ab"));
  EXPECT_EQ(GetClipboardData(CF_TEXT), "ab");  // the longer text before it is gone
}
