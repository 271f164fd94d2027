// The window's icon in the notification area: adding, changing and deleting it, and its
// notifications: a double click toggles the window's display, a right click shows the tray
// menu, which joins the popup menu's items between Toggle Window Display and Exit.
#pragma once
#include <cstdint>

#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// Sent or posted to a window: TrayIcon with the operation in wParam.
constexpr uint32_t kMsgTrayIcon = 32775;

// Shell_NotifyIcon with the window's tray data; the tray menu is forgotten.
bool TrayIcon(OWindow* w, uint32_t operation);
// On the window's thread once it exists: the version is set, and the icon added when
// window flags has 0x800.
void StartTrayIcon(OWindow* w);
// A new popup menu of Toggle Window Display and Exit (greyed with window flags 0x100000).
uint32_t BuildTrayMenu(OWindow* w);
// The tray messages (32774, 32775 and "TaskbarCreated"); false for any other message.
bool TrayMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);
// The window goes: its icon is deleted.
void DeleteTrayIcon(OWindow* w);
