// Popup menus: a list of items shown at a point until one is chosen or the menu is
// dismissed. An open menu is a window of class "#32768". Where nobody can see it (as for
// message boxes), the answer policy decides: a rule for the caption "Popup Menu" (or the
// items' texts, one a line) that says "open" leaves it open for the test kit to choose
// from; otherwise it is dismissed at once.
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

struct OpenPopupMenu {
  HWND hwnd = 0;
  std::vector<MenuItem> items;
};
// The menus of this process that wait for a choice.
std::vector<OpenPopupMenu> OpenPopupMenus();

}  // namespace platform
