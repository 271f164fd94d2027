// A window's menus built from paths: shared and new submenus, the bounds of a path, the
// File menu a window is made with, and the tray icon and menus going with the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/test_process.h"
#include "platform/window/menus.h"
#include "platform/window/tray_icons.h"
#include "platform/window/window.h"
#include "zov/window/tests/window_fixture.h"
#include "zov/window/window_menus.h"
#include "zov/window/window_thread.h"

namespace {

const bool private_desktop = platform::testing::UsePrivateDesktop();

using Lines = std::vector<std::string>;

// A path of `submenus` submenus "a_b_c_..." ending in the item "x".
std::string Nested(int submenus) {
  // For 2 the result is "a_b_x": the underscore separates the levels, and the last part is the
  // item.
  std::string path;
  for (int i = 0; i < submenus; ++i) path += std::string(1, static_cast<char>('a' + i)) + "_";
  return path + "x";
}

}  // namespace

TEST(WindowMenus, PathsShareTheSubmenusOpenedLastAndReopenATitleAfterAnother) {
  auto w = TestWindow();
  // A test window has no menu bar of its own, so one is put into slot 0, and the test has to
  // destroy it at the end.
  w->menu_bar.menus[0] = platform::CreateMenu();
  // A path joins the submenus that are still open from the paths before it. Plain and Rich share
  // one Copy, but Mode replaces Copy as the open submenu of Edit, so Again starts a second Copy.
  // Top is a plain item and opens nothing, so Last still lands in the first Edit.
  for (auto [path, id] : {std::pair{"&Edit_&Copy_&Plain", 202}, {"&Edit_&Copy_&Rich", 205}, {"&Edit_&Mode_&Fast", 203},
                          {"&Edit_&Copy_&Again", 204}, {"&Top", 206}, {"&Edit_&Last", 207}}) {
    EXPECT_NE(AddMenuBarItem(w.get(), path, id), 0u) << path;
  }
  EXPECT_EQ(platform::MenuTreeLines(w->menu_bar.menus[0]),
            (Lines{"&Edit >", "  &Copy >", "    202 &Plain (greyed)", "    205 &Rich (greyed)", "  &Mode >",
                   "    203 &Fast (greyed)", "  &Copy >", "    204 &Again (greyed)", "  207 &Last (greyed)",
                   "206 &Top (greyed)"}));
  platform::DestroyMenu(w->menu_bar.menus[0]);
}

TEST(WindowMenus, APathOutOfBoundsAddsNothing) {
  // Each limit is tested on both sides: 199 characters pass and 200 fail, 10 submenus pass and 11
  // fail. Nested(11) has just 23 characters, so its depth is what refuses it.
  struct Row {
    std::string path;
    bool added;
  } rows[] = {
      {std::string(199, 'p'), true},
      {std::string(200, 'p'), false},
      {Nested(10), true},
      {Nested(11), false},
  };
  for (const Row& row : rows) {
    auto w = TestWindow();
    w->menu_bar.menus[0] = platform::CreateMenu();
    EXPECT_EQ(AddMenuBarItem(w.get(), row.path, 7) != 0, row.added) << row.path;
    // A nested path adds one entry to the bar however deep it is. Zero after a refusal shows that
    // no half-built submenus were left behind.
    EXPECT_EQ(platform::GetMenuItemCount(w->menu_bar.menus[0]), row.added ? 1 : 0) << row.path;
    platform::DestroyMenu(w->menu_bar.menus[0]);
  }
  // Without a menu in slot 0 there is nothing to add to, and the call returns 0.
  auto without_bar = TestWindow();
  EXPECT_EQ(AddMenuBarItem(without_bar.get(), "&File_&Open", 7), 0u);
}

TEST(WindowMenus, TheFileMenuFollowsTheWindowFlags) {
  ASSERT_TRUE(private_desktop);
  // The flag words select the File menu's items. Without the File menu, Print moves into the
  // system menu, as the last row shows.
  struct Row {
    uint32_t flags, flags2, flags3;
    Lines bar;  // empty: no menu bar
    Lines system;
  } rows[] = {
      {kWfFileMenu, 0, 0,
       {"&File >", "  101 &Find", "  102 &Save", "  118 &Convert to Excel", "  103 &Print", "  104 E&xit"},
       {"61536 &Close"}},
      {kWfFileMenu | kWfExitGreyed, kWf2FaxMenu, 0,
       {"&File >", "  101 &Find", "  102 &Save", "  118 &Convert to Excel", "  115 Fax Document", "  103 &Print",
        "  104 E&xit (greyed)"},
       {"61536 &Close"}},
      {kWfFileMenu, 0, kWf3NoFileMenu, {}, {"61536 &Close"}},
      {0, 0, 0, {}, {"61536 &Close", "103 &Print"}},
  };
  for (const Row& row : rows) {
    OWindow* w = CreateOWindow("Menus", 0, row.flags, row.flags2, row.flags3, 0, 0, 0, 0, nullptr);
    // The row with kWf3NoFileMenu still has a menu handle although its list of lines is empty: the
    // bar is there without entries. Only the last row has no bar at all.
    EXPECT_EQ(platform::GetMenu(w->hwnd) != 0, (row.flags & kWfFileMenu) != 0) << row.flags;
    EXPECT_EQ(platform::MenuTreeLines(platform::GetMenu(w->hwnd)), row.bar) << row.flags;
    EXPECT_EQ(platform::MenuTreeLines(platform::GetSystemMenu(w->hwnd)), row.system) << row.flags;
    CloseOWindow(w);
    UnlinkOWindow(w);
  }
}

TEST(WindowMenus, DestroyingTheWindowDeletesItsTrayIconAndItsMenus) {
  ASSERT_TRUE(private_desktop);
  OWindow* w = CreateOWindow("Tray", 0, kWfFileMenu | kWfTrayIcon, 0, 0, 0, 0, 0, 0, nullptr);
  std::vector<platform::NotifyIconData> icons = platform::NotifyIcons();
  // The list covers the desktop, not one window, so exactly one icon also means that earlier tests
  // left none.
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].hwnd, w->hwnd);
  EXPECT_EQ(icons[0].id, 300u);
  EXPECT_EQ(icons[0].tip, "Zov Service");
  EXPECT_EQ(icons[0].callback_message, 32774u);
  EXPECT_EQ(icons[0].size, 88u);
  {
    // The window's thread is already running, so the popup menu is extended under the lock. The
    // block releases it before CloseOWindow.
    DisplayLock lock(w);
    AddPopupMenuItem(w, "&Status", 301);
  }
  // Both handles are copied while the window exists, because GetMenu needs a live window. The
  // copies are tested after it has gone.
  uint32_t popup = w->popup_menu.menus[0];
  uint32_t bar = platform::GetMenu(w->hwnd);
  CloseOWindow(w);
  EXPECT_TRUE(platform::NotifyIcons().empty());
  // The record can still be read after the close, so unlinking waits until the last check.
  EXPECT_FALSE(w->flags & kWfTrayIcon);
  EXPECT_FALSE(platform::IsMenu(popup));
  EXPECT_FALSE(platform::IsMenu(bar));
  UnlinkOWindow(w);
}
