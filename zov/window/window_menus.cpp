// Menus built from paths: each path's leading parts name submenus from the top down; the
// submenus opened last are kept per level, so consecutive paths under one prefix share
// them, while coming back to a prefix after another opens a new submenu of the same title.
#include "zov/window/window_menus.h"

#include <vector>

#include "platform/window/menus.h"
#include "zov/window/window_commands.h"

namespace {

struct FileMenuItem {
  const char* path;
  int32_t id;
};

constexpr FileMenuItem kFind = {"&File_&Find", kCommandFind};
constexpr FileMenuItem kSave = {"&File_&Save", 102};
constexpr FileMenuItem kConvert = {"&File_&Convert to Excel", 118};
constexpr FileMenuItem kFax = {"&File_Fax Document", 115};
constexpr FileMenuItem kPrint = {"&File_&Print", kCommandPrint};
constexpr FileMenuItem kExit = {"&File_E&xit", kCommandExit};

// Always gives at least one part, so the caller may subtract one from the count. "&File_&Save" is
// cut at position 5 into "&File" and "&Save"; a path without a bar comes back whole.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t bar; (bar = path.find('_', start)) != std::string::npos; start = bar + 1)
    parts.push_back(path.substr(start, bar - start));
  parts.push_back(path.substr(start));
  return parts;
}

// In the levels, menus[0] is the root, and menus[j + 1] is the submenu last opened under menus[j]
// with the title names[j]. The root must exist before anything can be added.
uint32_t AddByPath(MenuLevels& levels, const std::string& path, int32_t id) {
  if (path.size() > kLongestMenuPath || levels.menus[0] == 0) return 0;
  std::vector<std::string> parts = SplitPath(path);
  size_t submenus = parts.size() - 1;
  if (submenus > MenuLevels::kSubmenuLevels) return 0;
  for (size_t j = 0; j < submenus; ++j) {
    if (levels.menus[j + 1] != 0 && levels.names[j] == parts[j]) continue;
    // Deeper names belong to the submenu being left. After "A_B_x", the path "C_B_y" must open a
    // new "B" under "C"; with the old name kept, its item would land in the "B" under "A".
    for (size_t k = j; k < MenuLevels::kSubmenuLevels; ++k) levels.names[k].clear();
    levels.names[j] = parts[j];
    levels.menus[j + 1] = platform::CreatePopupMenu();
    platform::AppendMenu(levels.menus[j], platform::MF_POPUP, levels.menus[j + 1], parts[j]);
  }
  uint32_t menu = levels.menus[submenus];
  if (!platform::AppendMenu(menu, platform::MF_GRAYED, static_cast<uint32_t>(id), parts.back())) return 0;
  return menu;
}

// All paths start with "&File", so the first item opens the submenu and the rest join it in the
// order of the list. Each is added grey and then enabled, except Exit when the window asks for it
// greyed.
void AddFileMenu(OWindow* w) {
  std::vector<FileMenuItem> items = {kFind, kSave, kConvert};
  if (w->flags2 & kWf2FaxMenu) items.push_back(kFax);
  items.push_back(kPrint);
  items.push_back(kExit);
  for (const FileMenuItem& item : items) {
    uint32_t menu = AddMenuBarItem(w, item.path, item.id);
    if (item.id != kExit.id || !(w->flags & kWfExitGreyed))
      platform::EnableMenuItem(menu, static_cast<uint32_t>(item.id), platform::MF_ENABLED);
  }
}

}  // namespace

// Runs inside WM_CREATE, before CreateWindowEx has returned and WindowThread has stored the handle
// in the record, which is why the handle comes as a parameter.
void CreateWindowMenus(OWindow* w, platform::HWND hwnd) {
  if (!(w->flags & kWfFileMenu)) {
    platform::AppendMenu(platform::GetSystemMenu(hwnd), platform::MF_STRING, kCommandPrint, "&Print");
    return;
  }
  w->menu_bar.menus[0] = platform::CreateMenu();
  if (!(w->flags3 & kWf3NoFileMenu)) AddFileMenu(w);
  // Set even when the File menu is left out, so that items added later have a bar to go to.
  platform::SetMenu(hwnd, w->menu_bar.menus[0]);
}

uint32_t AddMenuBarItem(OWindow* w, const std::string& path, int32_t id) {
  uint32_t menu = AddByPath(w->menu_bar, path, id);
  if (menu && w->hwnd) platform::DrawMenuBar(w->hwnd);
  return menu;
}

uint32_t AddPopupMenuItem(OWindow* w, const std::string& path, int32_t id) {
  if (w->popup_menu.menus[0] == 0) w->popup_menu.menus[0] = platform::CreatePopupMenu();
  return AddByPath(w->popup_menu, path, id);
}

// The handles are zeroed after use, so a second call does nothing.
void DestroyPopupMenus(OWindow* w) {
  for (uint32_t* menu : {&w->popup_menu.menus[0], &w->tray_menu}) {
    if (*menu) platform::DestroyMenu(*menu);
    *menu = 0;
  }
}
