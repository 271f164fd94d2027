// The colour dialog: answered by the policy where nobody can see it, or left open and
// answered through its window's messages.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/desktop/locked_file.h"
#include "platform/testing/test_process.h"
#include "platform/window/colour_dialog.h"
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
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"ok", true}, {"cancel", false}};
  for (const Case& c : cases) {
    ColourChoice choice = Start();
    bool accepted = !c.ok;
    std::thread dialog([&] { accepted = ChooseColour(0, choice); });
    // The dialog's thread may be slow to start on a busy machine: wait by the clock, not by a
    // number of tries.
    HWND hwnd = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      hwnd = FindWindow(kColourDialogClass, kColourDialogCaption);
      if (hwnd || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(hwnd, 0u) << c.name;
    // Basic swatch 10 (row 1, column 2), added to the custom colours, then custom swatch 0.
    PostMessage(hwnd, WM_LBUTTONDOWN, 1, At(kSwatchLeft + 2 * kSwatchWidth + 3, kBasicTop + kSwatchHeight + 3));
    PostMessage(hwnd, WM_COMMAND, kAddCustomColourCommand, 0);
    PostMessage(hwnd, WM_LBUTTONDOWN, 1, At(kSwatchLeft + 8 * kSwatchWidth + 3, kBasicTop + 3));  // beside the grid
    PostMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(c.ok ? IDOK : IDCANCEL), 0);
    dialog.join();
    EXPECT_EQ(accepted, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(choice.colour, BasicColour(10));
      EXPECT_EQ(choice.custom[0], BasicColour(10));
    } else {
      EXPECT_EQ(choice.colour, 0x123456u);
      EXPECT_EQ(choice.custom[0], 0x010203u);
    }
    EXPECT_FALSE(IsWindow(hwnd)) << c.name;
  }
}
