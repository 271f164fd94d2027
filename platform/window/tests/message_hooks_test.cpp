// Get-message hooks: which messages they see, in which order, and removal while they run.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/message_hooks.h"
#include "platform/window/window.h"

namespace {

// Posts a message to this thread and takes it: by GetMessage, or by PeekMessage with or
// without PM_REMOVE.
void PostAndTake(uint32_t message, bool peek_only = false) {
  platform::PostMessage(0, message, 0, 0);
  platform::Message m;
  if (peek_only) {
    platform::PeekMessage(&m, 0, 0, 0, platform::PM_NOREMOVE);
    platform::PeekMessage(&m, 0, 0, 0, platform::PM_REMOVE);
  } else {
    platform::GetMessage(&m, 0, 0, 0);
  }
}

}  // namespace

TEST(GetMessageHooks, SeeEachTakenMessageNewestFirstUntilRemoved) {
  std::string seen;
  uint64_t older = platform::SetGetMessageHook([&](const platform::Message& m) {
    seen += "older " + std::to_string(m.message - platform::WM_USER) + ";";
  });
  uint64_t newer = 0;
  newer = platform::SetGetMessageHook([&](const platform::Message& m) {
    seen += "newer " + std::to_string(m.message - platform::WM_USER) + ";";
    // The third message removes the older hook, which then does not see it.
    if (m.message == platform::WM_USER + 3) platform::UnhookGetMessageHook(older);
  });
  ASSERT_NE(older, 0u);
  ASSERT_NE(newer, older);
  PostAndTake(platform::WM_USER + 1);
  PostAndTake(platform::WM_USER + 2, true);  // seen once: when it is removed from the queue
  PostAndTake(platform::WM_USER + 3);
  PostAndTake(platform::WM_USER + 4);
  EXPECT_EQ(seen, "newer 1;older 1;newer 2;older 2;newer 3;newer 4;");
  EXPECT_TRUE(platform::UnhookGetMessageHook(newer));
  EXPECT_FALSE(platform::UnhookGetMessageHook(older));
  PostAndTake(platform::WM_USER + 5);
  EXPECT_EQ(seen, "newer 1;older 1;newer 2;older 2;newer 3;newer 4;");
}
