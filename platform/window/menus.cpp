// The menus of the process: their items, the windows' menu bars and system menus.
#include "platform/window/menus.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/base/lasterror.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// Windows answers ERROR_INVALID_MENU_HANDLE for a menu that does not exist.
constexpr uint32_t kErrorInvalidMenuHandle = 1401;
// Submenus are followed this deep at most, so a menu that opens itself ends somewhere.
constexpr int kDeepestSubmenu = 16;
// Either bit counts as greyed: the label tests the pair as one, and EnableMenuItem replaces both
// together, so its answer lies between 0 and 3.
constexpr uint32_t kGreyed = MF_GRAYED | MF_DISABLED;

// One mutex guards all the fields. The bars and system menus hold only handles; the items
// themselves live in the items map, and a handle exists exactly as long as it has an entry there.
struct Menus {
  std::mutex mutex;
  // Starts at 1 because 0 stands for "no menu" in SetMenu and GetMenu. Handles count upwards, so a
  // destroyed menu's number is not handed out to the next one.
  HMENU next = 1;
  std::map<HMENU, std::vector<MenuItem>> items;
  std::map<HWND, HMENU> bars;
  std::map<HWND, HMENU> system_menus;
};

// Made on the first call and never deleted, so threads still running while static objects are
// destroyed can go on using it.
Menus& TheMenus() {
  static Menus* menus = new Menus();
  return *menus;
}

// The items of a menu, with the store's lock held; null (last error set) when none.
std::vector<MenuItem>* ItemsOf(HMENU menu) {
  auto found = TheMenus().items.find(menu);
  if (found != TheMenus().items.end()) return &found->second;
  SetLastError(kErrorInvalidMenuHandle);
  return nullptr;
}

// Takes the lock itself, so a caller must not hold it: std::mutex cannot be locked twice by one
// thread.
HMENU NewMenu() {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  HMENU menu = TheMenus().next++;
  // The bare subscript has an effect: it adds an empty item list, which is what makes the handle
  // known to ItemsOf and IsMenu.
  TheMenus().items[menu];
  return menu;
}

// Needs the store's lock held. A handle that is already gone is passed over without touching the
// last error.
void DestroyLocked(HMENU menu, int depth) {
  auto found = TheMenus().items.find(menu);
  if (found == TheMenus().items.end()) return;
  // The items are moved out and the entry erased before the submenus are followed. A menu that
  // opens itself is then no longer found on the second visit, and the loop does not walk a list
  // that has been erased under it.
  std::vector<MenuItem> items = std::move(found->second);
  TheMenus().items.erase(found);
  if (depth >= kDeepestSubmenu) return;
  for (const MenuItem& item : items) {
    if (item.flags & MF_POPUP) DestroyLocked(item.submenu, depth + 1);
  }
}

// Needs the store's lock held, and the pointer it answers points into the store: it is good only
// until the lock is released or that menu's list changes. Finding nothing leaves the last error
// alone.
MenuItem* FindLocked(HMENU menu, uint32_t id, int depth) {
  auto found = TheMenus().items.find(menu);
  if (found == TheMenus().items.end() || depth > kDeepestSubmenu) return nullptr;
  for (MenuItem& item : found->second) {
    if (item.flags & MF_POPUP) {
      // A submenu is searched where it stands, before the items after it. With a popup item
      // holding command 7 followed by a plain command 7, the one inside the popup is found. The
      // popup item itself never matches an id.
      if (MenuItem* inner = FindLocked(item.submenu, id, depth + 1)) return inner;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
      return &item;
    }
  }
  return nullptr;
}

// Must be called without the lock, since GetMenuItems takes it for each menu. Each menu is copied
// at its own moment, so a change made meanwhile may show in a submenu but not in its parent.
void TreeLines(HMENU menu, int depth, std::vector<std::string>& lines) {
  if (depth > kDeepestSubmenu) return;
  for (const MenuItem& item : GetMenuItems(menu)) {
    lines.push_back(std::string(2 * depth, ' ') + MenuItemLabel(item));
    if (item.flags & MF_POPUP) TreeLines(item.submenu, depth + 1, lines);
  }
}

}  // namespace

HMENU CreateMenu() { return NewMenu(); }

HMENU CreatePopupMenu() { return NewMenu(); }

// The item is put together before the lock is taken. A separator keeps neither id nor text,
// whatever the caller passed; a popup item keeps the number as its submenu and leaves its id 0.
bool AppendMenu(HMENU menu, uint32_t flags, uint32_t idOrSubmenu, const std::string& text) {
  MenuItem item;
  item.flags = flags;
  if (flags & MF_POPUP) item.submenu = idOrSubmenu;
  else if (!(flags & MF_SEPARATOR)) item.id = idOrSubmenu;
  if (!(flags & MF_SEPARATOR)) item.text = text;
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  std::vector<MenuItem>* items = ItemsOf(menu);
  if (!items) return false;
  items->push_back(std::move(item));
  return true;
}

bool InsertMenuItem(HMENU menu, uint32_t position, const MenuItem& item) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  std::vector<MenuItem>* items = ItemsOf(menu);
  if (!items) return false;
  // The position is cut to the list's size, as an iterator past the end would be undefined:
  // position 10 in a menu of 3 items inserts at 3, the end.
  items->insert(items->begin() + std::min<size_t>(position, items->size()), item);
  return true;
}

bool RemoveMenu(HMENU menu, uint32_t position) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  std::vector<MenuItem>* items = ItemsOf(menu);
  if (!items) return false;
  if (position >= items->size()) {
    SetLastError(kErrorInvalidMenuHandle);
    return false;
  }
  // The items after it move up by one, so positions a caller remembered beyond this one are no
  // longer right.
  items->erase(items->begin() + position);
  return true;
}

bool DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  // Asked first for its last error, which DestroyLocked does not set.
  if (!ItemsOf(menu)) return false;
  DestroyLocked(menu, 0);
  return true;
}

bool IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  // Counts instead of calling ItemsOf, so that a mere question does not set the last error.
  return TheMenus().items.count(menu) != 0;
}

int32_t GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  std::vector<MenuItem>* items = ItemsOf(menu);
  return items ? static_cast<int32_t>(items->size()) : -1;
}

std::optional<MenuItem> GetMenuItem(HMENU menu, uint32_t position) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  std::vector<MenuItem>* items = ItemsOf(menu);
  // Only a missing menu sets the last error here; a position past the end answers nothing without
  // it.
  if (!items || position >= items->size()) return std::nullopt;
  return (*items)[position];
}

std::vector<MenuItem> GetMenuItems(HMENU menu) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  std::vector<MenuItem>* items = ItemsOf(menu);
  // The copy lets the caller walk the items without the lock. An empty list means either a menu
  // without items or no menu at all; only the latter sets the last error.
  return items ? *items : std::vector<MenuItem>{};
}

int32_t EnableMenuItem(HMENU menu, uint32_t id, uint32_t enable) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  MenuItem* item = FindLocked(menu, id, 0);
  if (!item) return -1;
  int32_t before = static_cast<int32_t>(item->flags & kGreyed);
  // Just the greyed bits are taken from the argument. A greyed default item, 0x1001, enabled with
  // 0 becomes 0x1000 and the answer is 1.
  item->flags = (item->flags & ~kGreyed) | (enable & kGreyed);
  return before;
}

std::optional<MenuItem> FindMenuCommand(HMENU menu, uint32_t id) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  MenuItem* item = FindLocked(menu, id, 0);
  if (!item) return std::nullopt;
  return *item;
}

bool SetMenuDefaultItem(HMENU menu, uint32_t position) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  std::vector<MenuItem>* items = ItemsOf(menu);
  if (!items || position >= items->size()) return false;
  // The mark is cleared from all items first, which keeps at most one default in a menu. Submenus
  // are not touched.
  for (MenuItem& item : *items) item.flags &= ~MF_DEFAULT;
  (*items)[position].flags |= MF_DEFAULT;
  return true;
}

bool SetMenu(HWND hwnd, HMENU menu) {
  if (!IsWindow(hwnd)) return false;
  {
    // The lock ends with this block, before DrawMenuBar calls the backend: a backend that asked
    // for the menu's items while it was held would wait for itself.
    std::lock_guard<std::mutex> lock(TheMenus().mutex);
    if (menu == 0) TheMenus().bars.erase(hwnd);
    else if (!ItemsOf(menu)) return false;
    else TheMenus().bars[hwnd] = menu;
  }
  return DrawMenuBar(hwnd);
}

HMENU GetMenu(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  auto found = TheMenus().bars.find(hwnd);
  return found == TheMenus().bars.end() ? 0 : found->second;
}

bool DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) return false;
  // A window without a backend has nothing to tell, and that still counts as success.
  if (auto backend = GetWindowBackend(hwnd)) backend->MenuBarChanged(hwnd);
  return true;
}

HMENU GetSystemMenu(HWND hwnd) {
  if (!IsWindow(hwnd)) return 0;
  {
    std::lock_guard<std::mutex> lock(TheMenus().mutex);
    auto found = TheMenus().system_menus.find(hwnd);
    if (found != TheMenus().system_menus.end()) return found->second;
  }
  // The lock is free here because NewMenu and AppendMenu each take it, so another thread may make
  // the same window's system menu in the meantime.
  HMENU menu = NewMenu();
  AppendMenu(menu, MF_STRING, SC_CLOSE, "&Close");
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  // The first menu entered wins: emplace leaves an existing entry as it is, the menu made in vain
  // is destroyed, and both threads answer the same handle.
  auto [at, added] = TheMenus().system_menus.emplace(hwnd, menu);
  if (!added) DestroyLocked(menu, 0);
  return at->second;
}

void DestroyWindowMenus(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  // Both maps have the same type, so one loop serves the bar and the system menu. A menu the
  // program has already destroyed does no harm, as DestroyLocked passes over it.
  for (auto* attached : {&TheMenus().bars, &TheMenus().system_menus}) {
    auto found = attached->find(hwnd);
    if (found == attached->end()) continue;
    DestroyLocked(found->second, 0);
    attached->erase(found);
  }
}

std::string MenuItemLabel(const MenuItem& item) {
  if (item.flags & MF_SEPARATOR) return "-";
  // A command with id 7 and text "&Open" gives "7 &Open"; a popup item "File" gives "File >". The
  // access key's mark stays in the text.
  std::string label = (item.flags & MF_POPUP) ? item.text + " >" : std::to_string(item.id) + " " + item.text;
  if (item.flags & kGreyed) label += " (greyed)";
  if (item.flags & MF_DEFAULT) label += " (default)";
  return label;
}

std::vector<std::string> MenuTreeLines(HMENU menu) {
  std::vector<std::string> lines;
  TreeLines(menu, 0, lines);
  return lines;
}

}  // namespace platform
