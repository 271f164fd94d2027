// The window's reports on its queues: commands as the window procedure turns them into
// values, resizes signalling the input semaphore and reporting the new size, and records of
// several values staying together while two threads produce.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/testing/test_process.h"
#include "platform/window/window.h"
#include "zov/window/input_queues.h"
#include "zov/window/window_commands.h"
#include "zov/window/window_thread.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();
constexpr int32_t kSentinel = 5000;

// Posts the command, then a click report of a sentinel value (one value whatever the flags),
// and takes everything up to the sentinel: what the command alone put on the queue.
std::vector<int32_t> ReportOf(OWindow* w, platform::WPARAM id, platform::LPARAM parameter) {
  platform::PostMessage(w->hwnd, platform::WM_COMMAND, id, parameter);
  platform::PostMessage(w->hwnd, platform::WM_COMMAND, kCommandQueueParameter, kSentinel);
  std::vector<int32_t> values;
  for (int32_t v = TakeCommand(w); v != kSentinel; v = TakeCommand(w)) values.push_back(v);
  return values;
}

struct CommandCase {
  const char* what;
  uint32_t flags2;
  platform::WPARAM id;
  platform::LPARAM parameter;
  std::vector<int32_t> expected;
};

}  // namespace

TEST(InputQueues, CommandsBecomeTheValuesOfTheirReports) {
  ASSERT_TRUE(private_desktop);
  const CommandCase cases[] = {
      {"a menu command is its id", 0, 2001, 77, {2001}},
      {"with commands reported with their parameter", kWf2CommandsWithParameter, 2001, 77, {2001, 77}},
      {"a click report (108) is its parameter", 0, 108, 4242, {4242}},
      {"command 121 carries its parameter", 0, 121, -9, {121, -9}},
      {"a 32-bit id survives whole", 0, 0x12345678, 0, {0x12345678}},
      {"a negative id survives whole", 0, 0xFFFFFFFEu, 0, {-2}},
      {"the window's own Print is not reported", 0, 103, 0, {}},
      {"the window's own Find is not reported", kWf2CommandsWithParameter, 101, 5, {}},
  };
  for (const CommandCase& c : cases) {
    OWindow* w = CreateOWindow("Commands", 0, 0, c.flags2, 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(ReportOf(w, c.id, c.parameter), c.expected) << c.what;
    EXPECT_EQ(QueuedBytes(w->command_queue), 0) << c.what;
    CloseOWindow(w);
    UnlinkOWindow(w);
  }
}

TEST(InputQueues, AResizeSignalsTheInputSemaphoreAndReportsTheSize) {
  ASSERT_TRUE(private_desktop);
  OWindow* w = CreateOWindow("Sizes", 5, 0, 0, 0, 0, 0, 1440, 1440, nullptr);
  ClearResizeSignal(w);
  w->size_command = 31;
  platform::SendMessage(w->hwnd, platform::WM_SIZE, 0, (192 << 16) | 96);
  EXPECT_EQ(platform::WaitFor(w->input_semaphore, 0), platform::kWaitObject0);
  EXPECT_EQ(TakeCommand(w), 31);
  EXPECT_EQ(TakeCommand(w), 1200);
  EXPECT_EQ(TakeCommand(w), 2400);

  // Two resizes before anyone looks leave one signal; clearing it drops a pending one.
  platform::SendMessage(w->hwnd, platform::WM_SIZE, 0, (10 << 16) | 10);
  platform::SendMessage(w->hwnd, platform::WM_SIZE, 0, (20 << 16) | 20);
  ClearResizeSignal(w);
  EXPECT_NE(platform::WaitFor(w->input_semaphore, 0), platform::kWaitObject0);
  CloseOWindow(w);
  UnlinkOWindow(w);
}

TEST(InputQueues, AChildThatSendsEventsToItsParentReportsItsSizeThere) {
  ASSERT_TRUE(private_desktop);
  OWindow* parent = CreateOWindow("Parent", 5, 0, 0, 0, 0, 0, 1440, 1440, nullptr);
  OWindow* child = CreateOWindow("Child", 5, kWfChild, kWf2EventsToParent, 0, 0, 0, 1440, 1440, parent);
  child->child_size_command = 44;
  platform::SendMessage(child->hwnd, platform::WM_SIZE, 0, (96 << 16) | 96);
  EXPECT_EQ(TakeCommand(parent), 44);
  EXPECT_EQ(TakeCommand(parent), 1200);
  EXPECT_EQ(TakeCommand(parent), 1200);
  EXPECT_EQ(QueuedBytes(child->command_queue), 0);
  CloseOWindow(child);
  UnlinkOWindow(child);
  CloseOWindow(parent);
  UnlinkOWindow(parent);
}

TEST(InputQueues, RecordsOfTwoProducersStayWhole) {
  auto w = NewOWindowRecord();
  constexpr int kRecords = 3000;
  auto produce = [&w](int32_t code) {
    for (int i = 0; i < kRecords; ++i) QueueMouseRecord(w.get(), {code, code, i, i, code});
  };
  std::thread a(produce, 1), b(produce, 2);
  int32_t next[3] = {0, 0, 0};
  for (int i = 0; i < 2 * kRecords; ++i) {
    MouseRecord r = TakeMouseRecord(w.get());
    ASSERT_TRUE(r.id == 1 || r.id == 2);
    ASSERT_EQ(r.code, r.id);
    ASSERT_EQ(r.modifier, r.id);
    ASSERT_EQ(r.x, next[r.id]);
    ASSERT_EQ(r.y, next[r.id]);
    ++next[r.id];
  }
  a.join();
  b.join();
  EXPECT_EQ(QueuedBytes(w->mouse_queue), 0);
}
