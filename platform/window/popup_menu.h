// Popup menus: a list of items shown at a point until one is chosen or the menu is
// dismissed, and the menus of a window's menu bar. An open menu is a window of class
// "#32768", drawn on the X display like a dialog. Where nobody can see it (as for message
// boxes), the answer policy decides: a rule for the caption "Popup Menu" (or the items'
// texts, one a line) that says "open" leaves it open for the test kit to choose from
// (submenus' commands included); otherwise it is dismissed at once.
#pragma once
#include "platform/window/menus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum : uint32_t { TPM_LEFTALIGN = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_RETURNCMD = 0x100 };

constexpr char kPopupMenuClass[] = "#32768";
constexpr char kPopupMenuCaption[] = "Popup Menu";

// Shows the menu at a screen point and waits until an item is chosen or the menu is
// dismissed. With TPM_RETURNCMD it answers the chosen id (0: dismissed); otherwise it posts
// WM_COMMAND with the id to the owner and answers whether an item was chosen.
int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner);

// On the window's thread: opens the menu of the bar's item at the index (a bar item that
// opens no menu is chosen at once), its first item highlighted when the keyboard opened
// it, and follows the user along the bar until a command is chosen, which the window gets
// as WM_COMMAND, or the menus are dismissed.
void TrackMenuBar(HWND hwnd, int32_t index, bool by_key);
// A button pressed on the window's menu bar, x pixels along it: opens that item's menu, or
// moves there from the one open (pressing the open one's title closes it).
void MenuBarPressed(HWND hwnd, int32_t x);
// Alt with a character: opens the bar's item with that access key; false when none has it.
bool MenuBarAccessKey(HWND hwnd, char typed);
// The bar's item whose menu is open, shown highlighted; -1 for none.
int32_t HotMenuBarItem(HWND hwnd);

struct OpenPopupMenu {
  HWND hwnd = 0;
  std::vector<MenuItem> items;
};
// The menus of this process that wait for a choice.
std::vector<OpenPopupMenu> OpenPopupMenus();

}  // namespace platform
