// A window's menus: the menu bar with its File menu, the popup menu the tray menu shows,
// and items added to either by path ("&File_&Save": the item "&Save" in the submenu
// "&File"). Items are added greyed; the script enables them by command.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// Paths longer than this, or naming more submenus than a menu keeps levels for, add nothing.
constexpr size_t kLongestMenuPath = 199;

// On the window's creation: a menu bar with the File menu for a window with window flags
// 0x4, else "&Print" at the end of the system menu.
void CreateWindowMenus(OWindow* w, platform::HWND hwnd);
// Adds the item to the menu bar and redraws it; the menu that received it, 0 when nothing
// was added (no menu bar, or a path out of bounds).
uint32_t AddMenuBarItem(OWindow* w, const std::string& path, int32_t id);
// Adds the item to the popup menu, which the first item makes; no redraw.
uint32_t AddPopupMenuItem(OWindow* w, const std::string& path, int32_t id);
// The window goes: its popup menu and a tray menu still shown are destroyed.
void DestroyPopupMenus(OWindow* w);
