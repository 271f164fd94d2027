// The notification-area icon and the tray menu.
#include "zov/window/tray_icon.h"

#include "platform/desktop/atoms.h"
#include "platform/window/menus.h"
#include "platform/window/mouse.h"
#include "platform/window/popup_menu.h"
#include "platform/window/tray_icons.h"
#include "platform/window/window.h"
#include "zov/window/window_commands.h"

namespace {

// The data's size as the shell of Windows 5 reads it for the version call, and for the rest.
constexpr uint32_t kVersionDataSize = 508;
constexpr uint32_t kDataSize = 88;
constexpr uint32_t kTrayDoubleClick = platform::WM_LBUTTONDBLCLK;
constexpr uint32_t kTrayRightClick = platform::WM_RBUTTONUP;

uint32_t TaskbarCreatedMessage() {
  // The shell broadcasts this registered message when it creates the taskbar, for instance after a
  // restart, and icons must then be added again.
  static const uint32_t message = platform::RegisterWindowMessage("TaskbarCreated");
  return message;
}

uint32_t DataFlagsFor(uint32_t operation) {
  if (operation == platform::NIM_DELETE) return platform::NIF_MESSAGE | platform::NIF_TIP;
  return platform::NIF_MESSAGE | platform::NIF_ICON | platform::NIF_TIP;
}

// The popup menu's items go between two separators after the first item; taken out again
// before the tray menu is destroyed, so the submenus they open stay the popup menu's.
void ShowTrayMenu(OWindow* w) {
  if (w->tray_menu) platform::DestroyMenu(w->tray_menu);
  w->tray_menu = BuildTrayMenu(w);
  std::vector<platform::MenuItem> copied;
  // Without a popup menu, or with an empty one, the tray menu keeps just its own two items and
  // gets no separators.
  if (w->popup_menu.menus[0]) copied = platform::GetMenuItems(w->popup_menu.menus[0]);
  if (!copied.empty()) {
    platform::MenuItem separator;
    separator.flags = platform::MF_SEPARATOR;
    // Positions count from 0. With three copied items the separators land at 1 and 5, the items at
    // 2 to 4, and Exit moves from 1 to 6.
    platform::InsertMenuItem(w->tray_menu, 1, separator);
    for (size_t i = 0; i < copied.size(); ++i) platform::InsertMenuItem(w->tray_menu, static_cast<uint32_t>(2 + i), copied[i]);
    platform::InsertMenuItem(w->tray_menu, static_cast<uint32_t>(2 + copied.size()), separator);
  }
  platform::DrawMenuBar(w->hwnd);
  platform::SetMenuDefaultItem(w->tray_menu, 0);
  // The window must be in the foreground before the menu opens, or a click elsewhere would not
  // close it; the WM_NULL posted afterwards belongs to the same arrangement.
  platform::SetForegroundWindow(w->hwnd);
  platform::Point at;
  platform::GetCursorPos(&at);
  platform::TrackPopupMenu(w->tray_menu, platform::TPM_RIGHTBUTTON, at.x, at.y, w->hwnd);
  platform::PostMessage(w->hwnd, platform::WM_NULL, 0, 0);
  // Each removal moves the next copied item up to position 2, so the index stays fixed. The
  // separators go with the menu.
  for (size_t i = 0; i < copied.size(); ++i) platform::RemoveMenu(w->tray_menu, 2);
  platform::DestroyMenu(w->tray_menu);
  w->tray_menu = 0;
}

}  // namespace

bool TrayIcon(OWindow* w, uint32_t operation) {
  // The flag records that an icon is wanted, whatever the shell answers; StartTrayIcon and the
  // TaskbarCreated branch add the icon by it. Other operations leave it alone.
  if (operation == platform::NIM_ADD) w->flags |= kWfTrayIcon;
  if (operation == platform::NIM_DELETE) w->flags &= ~kWfTrayIcon;
  // Version 0 selects the shell's original notifications, with the icon id in wParam and the mouse
  // message in lParam, as TrayMessage reads them.
  if (operation == platform::NIM_SETVERSION) w->tray.version = 0;
  w->tray.hwnd = w->hwnd;
  w->tray.flags = DataFlagsFor(operation);
  w->tray_menu = 0;
  return platform::Shell_NotifyIcon(operation, w->tray);
}

void StartTrayIcon(OWindow* w) {
  TaskbarCreatedMessage();
  w->tray.size = kVersionDataSize;
  TrayIcon(w, platform::NIM_SETVERSION);
  // TrayIcon does not set the size, so this one stays in the data for the later operations.
  w->tray.size = kDataSize;
  if (w->flags & kWfTrayIcon) TrayIcon(w, platform::NIM_ADD);
}

uint32_t BuildTrayMenu(OWindow* w) {
  uint32_t menu = platform::CreatePopupMenu();
  // ShowTrayMenu relies on this order: it inserts at position 1, between the two items.
  platform::AppendMenu(menu, platform::MF_STRING, kCommandToggleDisplay, "Toggle Window Display");
  platform::AppendMenu(menu, (w->flags & kWfExitGreyed) ? platform::MF_GRAYED : platform::MF_STRING, kCommandExit,
                       "Exit");
  return menu;
}

bool TrayMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (message == kMsgTrayIcon) {
    TrayIcon(w, static_cast<uint32_t>(wParam));
  } else if (message == TaskbarCreatedMessage()) {
    // The flag is clear after a deletion, so a new taskbar does not bring a deleted icon back.
    if (w->flags & kWfTrayIcon) platform::SendMessage(w->hwnd, kMsgTrayIcon, platform::NIM_ADD, 0);
  } else if (message == kMsgTrayNotification) {
    // A notification for another icon id counts as handled but does nothing.
    if (wParam != kTrayIconId) return true;
    if (static_cast<uint32_t>(lParam) == kTrayDoubleClick) WindowCommand(w, kCommandToggleDisplay, 0);
    if (static_cast<uint32_t>(lParam) == kTrayRightClick) ShowTrayMenu(w);
  } else {
    return false;
  }
  return true;
}

void DeleteTrayIcon(OWindow* w) { TrayIcon(w, platform::NIM_DELETE); }
