// Menus: items found by command through submenus, removing against destroying, the default
// item, and a window's menus going with the window.
#include "platform/testing/test_process.h"
#include "platform/window/menus.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

static const bool privateDesktop = platform::testing::UsePrivateDesktop();

namespace {

using Lines = std::vector<std::string>;

// A bar with a File menu of Open and Exit, and Edit > Copy > Plain.
struct SampleBar {
  // Nothing here destroys the menus: a test must destroy the bar, which takes the submenus with
  // it, or hand the bar to a window.
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU edit = CreatePopupMenu();
  HMENU copy = CreatePopupMenu();
  SampleBar() {
    AppendMenu(file, MF_STRING, 201, "&Open");
    AppendMenu(file, MF_SEPARATOR, 0, "");
    AppendMenu(file, MF_GRAYED, 104, "E&xit");
    AppendMenu(copy, MF_GRAYED, 202, "&Plain");
    // With MF_POPUP the third argument is the submenu's handle and not a command id.
    AppendMenu(edit, MF_POPUP, copy, "&Copy");
    AppendMenu(bar, MF_POPUP, file, "&File");
    AppendMenu(bar, MF_POPUP, edit, "&Edit");
  }
};

}  // namespace

TEST(Menus, TheTreeShowsSubmenusIndentedAndEachItemsState) {
  SampleBar sample;
  // Each level indents by two spaces. Items that open a submenu show ">" and no id, while commands
  // lead with theirs.
  EXPECT_EQ(MenuTreeLines(sample.bar),
            (Lines{"&File >", "  201 &Open", "  -", "  104 E&xit (greyed)", "&Edit >", "  &Copy >", "    202 &Plain (greyed)"}));
  DestroyMenu(sample.bar);
}

TEST(Menus, EnablingByCommandFindsTheItemInSubmenusAndAnswersItsStateBefore) {
  SampleBar sample;
  struct Row {
    uint32_t id;
    uint32_t state;
    int32_t before;
    const char* label;  // of the item afterwards; empty when none has the id
  } rows[] = {
      {202, MF_ENABLED, MF_GRAYED, "202 &Plain"},
      {202, MF_GRAYED, MF_ENABLED, "202 &Plain (greyed)"},
      {201, MF_GRAYED, MF_ENABLED, "201 &Open (greyed)"},
      {999, MF_ENABLED, -1, ""},
  };
  // The rows share one bar and depend on their order: the second expects 202 enabled because the
  // first made it so. An unknown id answers -1 and leaves nothing to find.
  for (const Row& row : rows) {
    EXPECT_EQ(EnableMenuItem(sample.bar, row.id, row.state), row.before) << row.id;
    std::optional<MenuItem> item = FindMenuCommand(sample.bar, row.id);
    EXPECT_EQ(item ? MenuItemLabel(*item) : "", row.label) << row.id;
  }
  DestroyMenu(sample.bar);
}

TEST(Menus, RemovingAPopupItemKeepsItsSubmenuWhileDestroyingTakesEverySubmenu) {
  SampleBar sample;
  HMENU other = CreatePopupMenu();
  // Copies the Edit item, so both menus now refer to the same submenu.
  InsertMenuItem(other, 0, *GetMenuItem(sample.bar, 1));
  EXPECT_EQ(MenuTreeLines(other), (Lines{"&Edit >", "  &Copy >", "    202 &Plain (greyed)"}));
  // Has to come before DestroyMenu: a popup item still in the menu would take Edit and Copy with
  // it, and the sample bar would be left with dead handles.
  EXPECT_TRUE(RemoveMenu(other, 0));
  EXPECT_TRUE(DestroyMenu(other));
  EXPECT_TRUE(IsMenu(sample.edit) && IsMenu(sample.copy));
  EXPECT_TRUE(DestroyMenu(sample.bar));
  for (HMENU gone : {sample.bar, sample.file, sample.edit, sample.copy}) EXPECT_FALSE(IsMenu(gone)) << gone;
  EXPECT_FALSE(AppendMenu(sample.file, MF_STRING, 1, "x"));
  // A destroyed menu gives -1, which sets it apart from a living menu with 0 items.
  EXPECT_EQ(GetMenuItemCount(sample.file), -1);
}

TEST(Menus, InsertingPlacesBeforeThePositionAndTheDefaultItemIsTheOnlyOne) {
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 109, "Toggle Window Display");
  AppendMenu(menu, MF_STRING, 104, "Exit");
  MenuItem separator, last;
  separator.flags = MF_SEPARATOR;
  last.id = 7;
  last.text = "Last";
  InsertMenuItem(menu, 1, separator);
  // A position past the end appends. The order becomes 109, separator, 104, 7, so the default set
  // at 3 is "Last" until the second call moves it to 0.
  InsertMenuItem(menu, 99, last);
  SetMenuDefaultItem(menu, 3);
  SetMenuDefaultItem(menu, 0);
  EXPECT_EQ(MenuTreeLines(menu), (Lines{"109 Toggle Window Display (default)", "-", "104 Exit", "7 Last"}));
  // Four items have positions 0 to 3, so 4 is just past the end.
  EXPECT_FALSE(RemoveMenu(menu, 4));
  DestroyMenu(menu);
}

TEST(Menus, AWindowsMenuBarAndSystemMenuGoWithTheWindow) {
  RegisterClass(WindowClass{"MenuTestWindow", DefWindowProc, 0});
  HWND hwnd = CreateWindowEx(0, "MenuTestWindow", "menus", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0u);
  SampleBar sample;
  EXPECT_TRUE(SetMenu(hwnd, sample.bar));
  EXPECT_EQ(GetMenu(hwnd), sample.bar);
  HMENU system = GetSystemMenu(hwnd);
  // The second call gives the same handle, so the window keeps one system menu instead of making
  // another. Its item 61536 is SC_CLOSE.
  EXPECT_EQ(GetSystemMenu(hwnd), system);
  EXPECT_EQ(MenuTreeLines(system), (Lines{"61536 &Close"}));
  // From SetMenu on the window owns the bar, so the test does not destroy it; the submenu two
  // levels down goes as well.
  DestroyWindow(hwnd);
  EXPECT_FALSE(IsMenu(sample.bar));
  EXPECT_FALSE(IsMenu(sample.copy));
  EXPECT_FALSE(IsMenu(system));
  EXPECT_EQ(GetMenu(hwnd), 0u);
}
