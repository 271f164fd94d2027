// Menus: lists of items, each a command, a separator or a popup item that opens a submenu.
// A window may carry a menu bar (SetMenu) and has a system menu of its own; both go with
// the window. Handles are numbers of this process, never zero.
#pragma once
#include "platform/window/messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using HMENU = uint32_t;

enum : uint32_t {
  MF_STRING = 0x0,
  MF_ENABLED = 0x0,
  MF_GRAYED = 0x1,
  MF_DISABLED = 0x2,
  MF_POPUP = 0x10,
  MF_SEPARATOR = 0x800,
  MF_DEFAULT = 0x1000,
};

struct MenuItem {
  uint32_t id = 0;  // 0 for a separator and a popup item
  uint32_t flags = 0;
  std::string text;
  HMENU submenu = 0;  // what a popup item opens
  bool operator==(const MenuItem&) const = default;
};

// A menu bar and a popup menu hold the same items; they differ in how they are shown.
HMENU CreateMenu();
HMENU CreatePopupMenu();
// With MF_POPUP, `idOrSubmenu` is the submenu the item opens. False for a menu that does not
// exist.
bool AppendMenu(HMENU menu, uint32_t flags, uint32_t idOrSubmenu, const std::string& text);
// Puts a copy of the item before the one at the position (at the end when past the last).
bool InsertMenuItem(HMENU menu, uint32_t position, const MenuItem& item);
// Takes the item at the position out of the menu; a submenu it opens lives on.
bool RemoveMenu(HMENU menu, uint32_t position);
// Destroys the menu and every submenu its items open.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);
// -1 for a menu that does not exist.
int32_t GetMenuItemCount(HMENU menu);
std::optional<MenuItem> GetMenuItem(HMENU menu, uint32_t position);
std::vector<MenuItem> GetMenuItems(HMENU menu);
// Greys (MF_GRAYED) or enables (MF_ENABLED) the first item with the command id, looked for
// in the menu and its submenus. Answers the item's state before, -1 when no item has the id.
int32_t EnableMenuItem(HMENU menu, uint32_t id, uint32_t enable);
// The item at the position becomes the menu's only default item.
bool SetMenuDefaultItem(HMENU menu, uint32_t position);

// The window's menu bar (0 takes it away); the one it replaces is the caller's.
bool SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
// Shows the menu bar's items as they are now.
bool DrawMenuBar(HWND hwnd);
// The window's system menu, made with Close on first use; its commands arrive as
// WM_SYSCOMMAND. 0 for a window that does not exist.
HMENU GetSystemMenu(HWND hwnd);
// A window is destroyed: its menu bar and system menu go with it.
void DestroyWindowMenus(HWND hwnd);

// The item as the test kit shows it: "-" for a separator, "TEXT >" for a popup item, else
// "ID TEXT", with " (greyed)" and " (default)" after it as they apply.
std::string MenuItemLabel(const MenuItem& item);
// The menu with its submenus, one line an item, submenus' items indented two blanks a level.
std::vector<std::string> MenuTreeLines(HMENU menu);
// The first command item with the id in the menu or its submenus.
std::optional<MenuItem> FindMenuCommand(HMENU menu, uint32_t id);

}  // namespace platform
