// The colour dialog: answered by the policy where nobody can see it, or left open and
// answered through its window's messages.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/desktop/locked_file.h"
#include "platform/testing/test_process.h"
#include "platform/threads/sync_objects.h"
#include "platform/threads/waitable.h"
#include "platform/window/colour_dialog.h"
#include "platform/window/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"

using namespace platform;

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

// The answer policy of the test's own desktop.
void UsePolicy(const std::string& rules) { std::ofstream(DesktopPath("box-policy")) << rules; }

ColourChoice Start() {
  ColourChoice choice;
  choice.colour = 0x123456;
  choice.custom.fill(0xFFFFFF);
  choice.custom[0] = 0x010203;
  return choice;
}

LPARAM At(int32_t x, int32_t y) { return MakeLParam(static_cast<uint32_t>(x), static_cast<uint32_t>(y)); }

}  // namespace

TEST(ColourDialog, PolicyAnswersWhereNobodySees) {
  ASSERT_TRUE(private_desktop);
  struct Case {
    const char* rules;
    bool accepted;
  } cases[] = {
      {"", false},
      {"caption Color => ok\n", true},
      {"caption Color => cancel\n", false},
  };
  for (const Case& c : cases) {
    UsePolicy(c.rules);
    ColourChoice choice = Start();
    EXPECT_EQ(ChooseColour(0, choice), c.accepted) << c.rules;
    EXPECT_EQ(choice.colour, 0x123456u) << c.rules;
    EXPECT_EQ(choice.custom[0], 0x010203u) << c.rules;
  }
}

TEST(ColourDialog, OpenDialogTakesClicksAndCommands) {
  UsePolicy("caption Color => open\n");
  // Posted, the messages wait in the dialog's queue; sent from this thread, its modal loop
  // handles them while it waits, and must still see that it was answered.
  struct Case {
    const char* name;
    bool ok;
    bool sent;
  } cases[] = {{"ok", true, false}, {"cancel", false, false}, {"ok sent", true, true}, {"cancel sent", false, true}};
  for (const Case& c : cases) {
    ColourChoice choice = Start();
    bool accepted = !c.ok;
    Event finished(true, false);
    std::thread dialog([&] {
      accepted = ChooseColour(0, choice);
      finished.Set();
    });
    // The dialog's thread may be slow to start on a busy machine: wait by the clock, not by a
    // number of tries.
    HWND hwnd = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      hwnd = FindWindow(kDialogClass, kColourDialogCaption);
      if (hwnd || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(hwnd, 0u) << c.name;
    auto deliver = [&](uint32_t message, WPARAM wParam, LPARAM lParam) {
      if (c.sent) {
        SendMessage(hwnd, message, wParam, lParam);
      } else {
        EXPECT_TRUE(PostMessage(hwnd, message, wParam, lParam)) << c.name;
      }
    };
    // Basic swatch 10 (row 1, column 2), added to the custom colours, then custom swatch 0.
    deliver(WM_LBUTTONDOWN, 1, At(kSwatchLeft + 2 * kSwatchWidth + 3, kBasicTop + kSwatchHeight + 3));
    deliver(WM_COMMAND, kAddCustomColourCommand, 0);
    deliver(WM_LBUTTONDOWN, 1, At(kSwatchLeft + 8 * kSwatchWidth + 3, kBasicTop + 3));  // beside the grid
    deliver(WM_COMMAND, static_cast<WPARAM>(c.ok ? IDOK : IDCANCEL), 0);
    bool ended = WaitFor(finished, 30000) == kWaitObject0;
    EXPECT_TRUE(ended) << c.name << ": the dialog did not end on its answer";
    // A dialog that missed its answer is woken by Cancel, so the test ends either way.
    if (!ended) PostMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
    dialog.join();
    EXPECT_EQ(accepted, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(choice.colour, BasicColour(10)) << c.name;
      EXPECT_EQ(choice.custom[0], BasicColour(10)) << c.name;
    } else {
      EXPECT_EQ(choice.colour, 0x123456u) << c.name;
      EXPECT_EQ(choice.custom[0], 0x010203u) << c.name;
    }
    EXPECT_FALSE(IsWindow(hwnd)) << c.name;
  }
}
