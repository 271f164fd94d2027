// Popup menus: a list of items shown at a point until one is chosen or the menu is
// dismissed. An open menu is a window of class "#32768". Where nobody can see it (as for
// message boxes), the answer policy decides: a rule for the caption "Popup Menu" (or the
// items' texts, one a line) that says "open" leaves it open for the test kit to choose
// from; otherwise it is dismissed at once.
#pragma once
#include "platform/window/messages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using HMENU = uint32_t;

enum : uint32_t { MF_STRING = 0x0, MF_GRAYED = 0x1, MF_SEPARATOR = 0x800 };
enum : uint32_t { TPM_LEFTALIGN = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_RETURNCMD = 0x100 };

constexpr char kPopupMenuClass[] = "#32768";
constexpr char kPopupMenuCaption[] = "Popup Menu";

HMENU CreatePopupMenu();
// 0 for a separator's id; false for a menu that does not exist.
bool AppendMenu(HMENU menu, uint32_t flags, uint32_t id, const std::string& text);
bool DestroyMenu(HMENU menu);
// Shows the menu at a screen point and waits until an item is chosen or the menu is
// dismissed. With TPM_RETURNCMD it answers the chosen id (0: dismissed); otherwise it posts
// WM_COMMAND with the id to the owner and answers whether an item was chosen.
int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner);

struct PopupMenuItem {
  uint32_t id = 0;
  uint32_t flags = 0;
  std::string text;
};
struct OpenPopupMenu {
  HWND hwnd = 0;
  std::vector<PopupMenuItem> items;
};
// The menus of this process that wait for a choice.
std::vector<OpenPopupMenu> OpenPopupMenus();

}  // namespace platform
